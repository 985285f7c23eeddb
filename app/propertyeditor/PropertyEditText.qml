import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A labelled one-line field for a text, number or variant property, the automation of the
// property beside it. Numbers ("int", "float", "double") are converted as JavaScript's Number()
// converts text; a text that gives no finite number is refused with the warning "Input is not a
// number:" and the field shows the stored value again, so a typo never reaches the object.
// Other types get the text as typed; a variant is written only when the text was changed, so
// that leaving the field does not turn a stored number into a string.
PropertyEditBase {
    id: editor

    property bool isNumeric: ["int", "float", "double"].includes(editor.type)
    property bool isPassword: editor.hints?.password ?? false
    // The label gives way to the placeholder, for rows that are narrow (the parameter list).
    property bool inlineDescription: false
    // Number("") is 0: where 0 is no safe value, an empty field is refused like any other text
    // that is no number.
    property bool acceptsEmptyNumber: true
    property int preferredContentWidth: 200
    property int readCounter: 1

    showLabel: !editor.inlineDescription
    showValue: false

    TextField {
        id: field

        objectName: "propertyEditTextField"
        // Whether the last text that ended an edit was turned down: a save that finishes the
        // edit tells the user.
        property bool refused: false
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
        placeholderText: editor.description
        echoMode: editor.isPassword ? TextInput.Password : TextInput.Normal
        text: {
            void editor.readCounter
            const v = editor.value
            return v === undefined || v === null ? "" : String(v)
        }

        onEditingFinished: {
            // No target: the row is being torn down (its dialog closed with its object gone).
            if (!editor.editable || !editor.target)
                return
            field.refused = false
            if (editor.isNumeric) {
                const number = Number(text)
                field.refused = !Number.isFinite(number)
                        || (!editor.acceptsEmptyNumber && text.trim() === "")
                if (field.refused)
                    console.warn("Input is not a number:", text)
                else
                    editor.write(number)
            } else if (editor.type !== "QVariant" || text !== shownText) {
                editor.write(text)
            }
            editor.readCounter++
        }
        // What the field showed before the edit: a variant is compared by its text.
        readonly property string shownText: {
            void editor.readCounter
            const v = editor.value
            return v === undefined || v === null ? "" : String(v)
        }
    }

    PropertyBindingEditor {
        target: editor.target
        property: editor.property
        hints: editor.hints
    }
}
