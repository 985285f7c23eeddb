import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.dialogs
import zel.utils

// A labelled field for a folder path: shown with the platform's separators and stored with "/"
// when editing finishes. "Select..." (writable properties only) chooses a folder; "Explore..."
// opens the folder with the desktop while it exists.
PropertyEditBase {
    id: editor

    readonly property string path: editor.value === undefined || editor.value === null
                                   ? "" : String(editor.value)
    property int readCounter: 1

    showValue: false

    TextField {
        id: field

        objectName: "propertyEditPathField"
        Layout.preferredWidth: 300
        readOnly: !editor.editable
        text: {
            void editor.readCounter
            return File.toNativeSeparators(editor.path)
        }
        onEditingFinished: {
            if (editor.editable)
                editor.write(File.fromNativeSeparators(text))
            editor.readCounter++
        }
    }

    Button {
        text: qsTr("Select...")
        visible: editor.editable
        onClicked: ZelDialogs.showFolderDialog(editor, {
            currentFolder: File.pathToUrl(editor.path)
        }, dialog => editor.write(File.urlToPath(dialog.selectedFolder)))
    }

    Button {
        text: qsTr("Explore...")
        // Read again whenever the path changes; a folder made meanwhile shows on the next change.
        enabled: editor.path !== "" && File.dirExists(editor.path)
        onClicked: System.openUrl(File.pathToUrl(editor.path))
    }
}
