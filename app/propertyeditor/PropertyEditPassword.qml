import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.crypto

// A password, masked, kept in the property only in scrambled form. The field shows the
// unscrambled text; a stored value that cannot be unscrambled shows as an empty field. Every
// scrambling draws a new initialisation vector, so the password is written only after the user
// actually edited it: merely passing through the field changes nothing. An emptied field stores
// no password (an empty text), not a scrambled empty one that reads as a foreign password.
PropertyEditBase {
    id: editor

    property bool inlineDescription: false
    property int preferredContentWidth: 200
    property int readCounter: 0

    showLabel: !editor.inlineDescription
    showValue: false

    TextField {
        id: field

        // Set by the user's typing, cleared whenever the field shows the stored value again.
        property bool edited: false

        objectName: "propertyEditPasswordField"
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
        echoMode: TextInput.Password
        placeholderText: editor.inlineDescription ? editor.description : ""
        text: {
            void editor.readCounter
            const v = editor.value
            return v === undefined || v === null || v === "" ? "" : Scrambler.unscramble(String(v))
        }
        onTextEdited: field.edited = true
        onEditingFinished: {
            if (!field.edited || !editor.editable || !editor.target)
                return
            field.edited = false
            editor.write(text === "" ? "" : Scrambler.scramble(text))
            editor.readCounter++
        }
    }
}
