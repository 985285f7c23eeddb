import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.dialogs
import zel.utils

// A labelled field for a folder path that fills the row: shown with the platform's separators
// and stored with "/" when editing finishes; a typed relative path stays relative. "Select..."
// (writable properties only) chooses a folder; "Explore..." opens the folder with the desktop
// while it exists, and looks again when clicked, since folders come and go behind our back.
PropertyEditBase {
    id: editor

    readonly property string path: editor.value === undefined || editor.value === null
                                   ? "" : String(editor.value)
    property bool inlineDescription: false
    property int preferredContentWidth: 300
    property int readCounter: 0
    // Raised on every click of "Explore...", so that the button asks the file system again.
    property int exploreCounter: 0

    showLabel: !editor.inlineDescription
    showValue: false
    Layout.fillWidth: true

    TextField {
        id: field

        objectName: "propertyEditPathField"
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
            if (editor.editable)
                editor.write(File.fromNativeSeparators(text))
            editor.readCounter++
        }
    }

    Button {
        objectName: "propertyEditPathSelect"
        text: qsTr("Select...")
        visible: editor.editable
        onClicked: ZelDialogs.showFolderDialog(editor, {
            currentFolder: File.pathToUrl(editor.path)
        }, dialog => editor.write(File.urlToPath(dialog.selectedFolder)))
    }

    Button {
        objectName: "propertyEditPathExplore"
        text: qsTr("Explore...")
        enabled: {
            void editor.exploreCounter
            return editor.path !== "" && File.dirExists(editor.path)
        }
        onClicked: {
            editor.exploreCounter++
            if (editor.path !== "" && File.dirExists(editor.path))
                System.openUrl(File.pathToUrl(editor.path))
        }
    }
}
