import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.dialogs

// The property editor's extra row for a login provider: a button that opens the editor of the
// provider's users and roles on the button's window.
Button {
    id: editor

    required property LoginProvider target

    text: "Edit Users and Roles..."
    onClicked: ZelDialogs.customDialogHelper(editor, "app.configeditor", "LoginProviderEditDialog",
                                             { target: editor.target })
}
