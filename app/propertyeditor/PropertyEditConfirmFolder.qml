import QtQuick
import FusionTweaks
import zel.utils

// A folder that the target may use for this project only once the person takes it, as a button
// that takes it ("Use this folder for this project", as for a project's log folder): the folder
// joins the project's confirmed folders, which the application remembers. Nothing shows while
// the property is empty.
PropertyEditBase {
    id: editor

    readonly property string folder: String(editor.value ?? "")

    visible: editor.folder !== ""
    showValue: false

    Button {
        objectName: "propertyEditConfirmFolder"
        text: qsTr("Use %1 for this project").arg(editor.folder)
        onClicked: ConfirmedFolders.confirm(editor.folder)
    }
}
