import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A labelled one-line field for a text, number or variant property. Numbers ("int", "float",
// "double") are converted as JavaScript's Number() converts text; a text that gives no finite
// number is refused with the warning "Input is not a number:" and the field shows the stored
// value again, so a typo never reaches the object.
PropertyEditBase {
    id: editor

    property bool isNumeric: ["int", "float", "double"].includes(editor.type)
    property bool isPassword: editor.hints?.password ?? false
    // Number("") is 0: where 0 is no safe value, an empty field is refused like any other text
    // that is no number.
    property bool acceptsEmptyNumber: true
    property int preferredContentWidth: 200
    property int readCounter: 1

    showValue: false

    TextField {
        id: field

        objectName: "propertyEditTextField"
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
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
            if (editor.isNumeric) {
                const number = Number(text)
                if (!Number.isFinite(number)
                        || (!editor.acceptsEmptyNumber && text.trim() === ""))
                    console.warn("Input is not a number:", text)
                else
                    editor.write(number)
            } else {
                editor.write(text)
            }
            editor.readCounter++
        }
    }
}
