import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A list of numbers or strings as one line of compact JSON ("[0,1.5,2]"; a number that is not
// finite shows as null). A finished edit is parsed and checked before anything is written: text
// that is no JSON array, or whose elements are not of the list's kind, is refused with a warning
// and stays in the field for correction; an unchanged list is not written again.
PropertyEditBase {
    id: editor

    property bool inlineDescription: false
    property int preferredContentWidth: 300
    property int readCounter: 0
    // Strings for a list of texts, numbers for every other list.
    readonly property bool holdsStrings: editor.type === "QList<QString>"
                                         || editor.type === "QStringList"

    // The list in its compact form; anything else the property holds shows as it converts.
    function display(value) {
        if (value === undefined || value === null)
            return ""
        const list = Array.from(value)
        return JSON.stringify(list.map(e => typeof e === "number" && !Number.isFinite(e)
                                             ? null : e))
    }

    // The list the text stands for, or a reason why it stands for none.
    function parse(text) {
        let list
        try {
            list = JSON.parse(text)
        } catch (error) {
            return { error: "Input is not a JSON list: " + text }
        }
        if (!Array.isArray(list))
            return { error: "Input is not a JSON list: " + text }
        const kind = editor.holdsStrings ? "string" : "number"
        if (list.some(e => typeof e !== kind))
            return { error: "Input is not a list of " + kind + "s: " + text }
        return { list: list }
    }

    // The row's label joins the aligned label column of the editor around it.
    showLabel: !editor.inlineDescription
    showValue: false

    TextField {
        id: field

        objectName: "propertyEditArrayField"
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
        placeholderText: editor.inlineDescription ? editor.description : ""
        text: {
            void editor.readCounter
            return editor.display(editor.value)
        }

        onEditingFinished: {
            if (!editor.editable || !editor.target)
                return
            const parsed = editor.parse(text)
            if (parsed.error !== undefined) {
                console.warn(parsed.error)
                return
            }
            if (JSON.stringify(parsed.list) !== editor.display(editor.value))
                editor.write(parsed.list)
            editor.readCounter++
        }
    }

    PropertyBindingEditor {
        target: editor.target
        property: editor.property
        hints: editor.hints
    }
}
