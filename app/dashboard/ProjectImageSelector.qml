import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import zel.serialize
import app.core
import app.dialogs
import app.icons
import zel.utils

// Chooses one of the project's pictures by name, with a preview, and adds, replaces and removes
// pictures. The first entry "..." stands for no picture. A starting `currentImageName` picks its
// entry once the list is complete; from then on the name follows the current entry. `chosen`
// tells the choices the user made here (an entry picked, a picture added or removed), which is
// all that the image tile dialog writes back. None of this marks the project: its change check
// sees the pictures when the project closes.
ColumnLayout {
    id: selector

    property string currentImageName: ""
    // The entries: "..." and the project's picture names in the project's order.
    readonly property var entries: ["..."].concat(Project.imageNames)
    // The file dialog opened last, while it is open.
    property var fileDialog: null
    // The message about a file that did not become a picture, while it is open.
    property var refusal: null
    readonly property url previewUrl: selector.imageUrlOf(selector.currentImageName)
    readonly property alias combo: combo
    readonly property alias preview: previewImage

    readonly property var fileDialogFilters: ["Image files (*.bmp *.gif *.jpg *.jpeg *.png)"]

    signal chosen(string name)

    // The address of the picture registered under `name`; any missing piece gives none. Read
    // through the registry's maps, so registrations, removals and new addresses re-evaluate a
    // binding; a name such a map cannot hold is found by the registry's own lookup.
    function imageUrlOf(name) {
        if (typeof name !== "string" || name === "")
            return ""
        // The entry of a picture deleted from the project turns null without a change a
        // binding hears; the project's list of names does change.
        void Project.imageNames
        const category = NameRegistry.map["zel::ImageReference"]
        if (!category)
            return ""
        let held = category.map[name]
        if (!held || typeof held !== "object")
            held = NameRegistry.lookup("zel::ImageReference", name)
        return held && held.imageUrl ? held.imageUrl : ""
    }

    function selectEntry(name) {
        const index = selector.entries.indexOf(name)
        if (index < 0)
            return false
        combo.currentIndex = index
        return true
    }

    // The project reads the file into a picture named after it. The added name becomes
    // current; a file that could not be stored (the name not listed) or a refused name keeps
    // the entry that was current.
    function addImage(fileUrl) {
        const previous = combo.currentIndex >= 0 ? selector.entries[combo.currentIndex] : "..."
        combo.adding = true
        let name = ""
        try {
            name = Project.addImage(String(fileUrl))
        } finally {
            combo.adding = false
        }
        if (name !== "" && selector.selectEntry(name)) {
            selector.chosen(name)
            return name
        }
        if (!selector.selectEntry(previous))
            combo.currentIndex = 0
        selector.tellRefused(fileUrl)
        return ""
    }

    // Why a file did not become a picture, in a message over the selector (kept in `refusal`
    // while it is open).
    function tellRefused(fileUrl) {
        const problem = Project.imageFileProblem(String(fileUrl))
        selector.refusal = ZelDialogs.showMessageDialog(selector, qsTr("Picture not added"),
                                     qsTr("\"%1\" was not added as a picture: %2.")
                                     .arg(File.toNativeSeparators(File.urlToPath(fileUrl)))
                                     .arg(problem !== "" ? problem
                                                         : qsTr("the project refuses its name")))
    }

    function replaceImage(fileUrl) {
        if (combo.currentIndex <= 0)
            return
        if (!Project.replaceImage(selector.currentImageName, String(fileUrl)))
            selector.tellRefused(fileUrl)
    }

    function removeImage() {
        if (combo.currentIndex <= 0)
            return
        Project.removeImage(selector.currentImageName)
        combo.currentIndex = 0
        selector.chosen(selector.entries[0])
    }

    function openFileDialog(title, accepted) {
        selector.fileDialog = ZelDialogs.showOpenFileDialog(selector, {
            title: title,
            fileMode: FileDialog.OpenFile,
            nameFilters: selector.fileDialogFilters
        }, dialog => {
            selector.fileDialog = null
            accepted(dialog.selectedFile)
        }, () => selector.fileDialog = null)
        return selector.fileDialog
    }

    spacing: 6

    Item {
        objectName: "previewArea"
        Layout.preferredWidth: 320
        Layout.preferredHeight: 200
        Layout.alignment: Qt.AlignHCenter

        Image {
            id: previewImage

            objectName: "previewImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(320, 200)
            source: selector.previewUrl
            visible: previewImage.status === Image.Ready
        }

        Rectangle {
            objectName: "previewPlaceholder"
            anchors.fill: parent
            radius: 10
            color: "lightgrey"
            visible: !previewImage.visible

            Column {
                anchors.centerIn: parent

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.family: MaterialSymbols.fontFamily
                    font.pixelSize: 48
                    color: "grey"
                    text: MaterialSymbols.image_not_supported
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.pixelSize: 20
                    color: "grey"
                    text: qsTr("Select an image")
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: "Image"
        }

        ComboBox {
            id: combo

            // While the project adds a picture: the list it rebuilds keeps the current entry.
            property bool adding: false

            objectName: "imageCombo"
            Layout.fillWidth: true
            model: selector.entries

            onActivated: index => selector.chosen(selector.entries[index])
            onModelChanged: {
                if (!combo.adding)
                    combo.currentIndex = 0
            }

            Component.onCompleted: {
                if (!selector.selectEntry(selector.currentImageName))
                    combo.currentIndex = 0
                selector.currentImageName = Qt.binding(
                            () => combo.currentIndex >= 0
                                  && combo.currentIndex < selector.entries.length
                                  ? selector.entries[combo.currentIndex] : "")
            }
        }

        Button {
            objectName: "addImageButton"
            text: "Add Image..."
            onClicked: selector.openFileDialog(qsTr("Add Image"), url => selector.addImage(url))
        }

        Button {
            objectName: "replaceImageButton"
            text: "Replace Image..."
            enabled: combo.currentIndex > 0
            onClicked: selector.openFileDialog(qsTr("Replace Image"),
                                               url => selector.replaceImage(url))
        }

        Button {
            objectName: "removeImageButton"
            text: "Remove Image"
            enabled: combo.currentIndex > 0
            onClicked: selector.removeImage()
        }
    }
}
