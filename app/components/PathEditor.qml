import QtQuick
import QtQuick.Controls.Fusion
import FusionTweaks
import app.core
import zel.utils

// A field that edits a folder path held in the string property `property` of `target`. It
// shows the path with the platform's separators and stores it with "/" when editing finishes;
// the browse button chooses a folder with the platform's folder dialog. The path is stored as
// typed: it is neither checked nor made absolute.
TextField {
    id: control

    required property var target
    required property string property

    text: File.toNativeSeparators(control.target ? control.target[control.property] ?? "" : "")
    rightPadding: browseButton.width

    onEditingFinished: {
        if (!control.target)
            return
        control.target[control.property] = File.filePath(control.text)
        ProjectManager.setShouldSave()
    }

    ToolButton {
        id: browseButton

        objectName: "browseButton"
        text: qsTr("...")
        enabled: !control.readOnly
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter

        onClicked: {
            if (!control.target)
                return
            // The dialog service sits above this module: reached at run time.
            ZelQml.singleton("app.dialogs", "ZelDialogs").showFolderDialog(browseButton, {
                currentFolder: File.pathToUrl(control.target[control.property] ?? "")
            }, dialog => {
                control.target[control.property] = File.urlToPath(dialog.selectedFolder)
                ProjectManager.setShouldSave()
            })
        }
    }
}
