import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.dialogs

// A font family chosen in the font picker; an empty family is the default font. The choice is
// written only when it differs.
PropertyEditBase {
    id: editor

    readonly property string fontFamily: editor.value === undefined || editor.value === null
                                         ? "" : String(editor.value)

    showValue: false

    Button {
        id: button

        objectName: "propertyEditFontButton"
        enabled: editor.editable
        text: editor.fontFamily !== "" ? editor.fontFamily : "(default font)"
        onClicked: ZelDialogs.showFontPickerDialog(button, editor.fontFamily,
                                                   dialog => editor.write(dialog.selectedFont))
    }
}
