pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.utils
import doc.help

// A labelled choice among the keys of an enumeration property. The keys show as the class
// descriptions name them, else as their names; choosing one writes its value.
PropertyEditBase {
    id: editor

    // [{key, value, text}] in the enumeration's order.
    readonly property var entries: {
        const data = ZelQml.enumData(editor.type, Number(editor.value ?? 0))
        const texts = ClassDescriptions.lookupType(editor.type)
        const keys = data?.enumKeys ?? []
        const values = data?.enumValues ?? []
        return keys.map((key, i) => ({ key: key, value: values[i],
                                       text: typeof texts[key] === "string" ? texts[key] : key }))
    }

    showValue: false

    ComboBox {
        Layout.preferredWidth: 200
        enabled: editor.editable
        textRole: "text"
        valueRole: "value"
        model: editor.entries
        currentIndex: editor.entries.findIndex(e => e.value === Number(editor.value))
        onActivated: index => editor.write(editor.entries[index].value)
    }
}
