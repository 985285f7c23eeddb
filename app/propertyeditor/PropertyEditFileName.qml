import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.dialogs
import zel.utils
import QtQuick.Dialogs

// A labelled field for the path of a file: shown with the platform's separators and stored
// with "/" when editing finishes; a typed relative path stays relative. "Select..." (writable
// properties only) opens one existing file; "Explore..." shows the file in the desktop's file
// browser while its folder exists, and looks again when clicked.
PropertyEditBase {
    id: editor

    readonly property string path: editor.value === undefined || editor.value === null
                                   ? "" : String(editor.value)
    property bool inlineDescription: false
    property int preferredContentWidth: 300
    property int readCounter: 0
    // Raised on every click of "Explore...", so that the button asks the file system again.
    property int exploreCounter: 0

    function folderExists() {
        return editor.path !== "" && File.dirExists(File.fileDirectory(editor.path))
    }

    showLabel: !editor.inlineDescription
    showValue: false
    // The field gives way in a narrow row, so that the buttons stay inside it.
    Layout.fillWidth: true

    TextField {
        id: field

        objectName: "propertyEditFileField"
        Layout.fillWidth: true
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
        placeholderText: editor.inlineDescription ? editor.description : ""
        text: {
            void editor.readCounter
            return File.toNativeSeparators(editor.path)
        }
        onEditingFinished: {
            if (!editor.editable)
                return
            editor.write(File.fromNativeSeparators(text))
            editor.readCounter++
        }
    }

    ToolButton {
        objectName: "propertyEditFileSelect"
        text: qsTr("Select...")
        visible: editor.editable
        onClicked: ZelDialogs.showOpenFileDialog(editor, {
            fileMode: FileDialog.OpenFile,
            selectedFile: File.pathToUrl(editor.path)
        }, dialog => editor.write(File.urlToPath(dialog.selectedFile)))
    }

    ToolButton {
        objectName: "propertyEditFileExplore"
        text: qsTr("Explore...")
        enabled: {
            void editor.exploreCounter
            return editor.folderExists()
        }
        onClicked: {
            editor.exploreCounter++
            if (editor.folderExists())
                File.openFolderAndSelect(editor.path)
        }
    }
}
