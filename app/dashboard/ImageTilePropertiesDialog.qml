import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.components
import app.core
import app.dashboard
import app.propertyeditor

// The image tile's settings: its picture chosen among the project's pictures, and the stretch
// switch in the property editor. What the user chooses in the selector becomes the tile's
// source at once and marks the project; merely opening the dialog keeps a source that names no
// stored picture (a file or web address, a removed picture). The dialog goes when closed.
DialogBase {
    id: dialog

    required property TileImage tile
    readonly property alias selector: selector

    function writeSource(name) {
        if (!dialog.tile || name === dialog.tile.source)
            return
        dialog.tile.source = name
        ProjectManager.setShouldSave()
    }

    objectName: "imageTilePropertiesDialog"
    title: qsTr("Image Tile Properties")
    modal: true
    focus: true
    standardButtons: Dialog.Close

    onClosed: dialog.destroy()

    // An empty source and "..." both mean no picture; the tile keeps the one the list shows.
    Component.onCompleted: {
        if (dialog.tile && dialog.tile.source === "")
            dialog.writeSource("...")
    }

    ColumnLayout {
        ProjectImageSelector {
            id: selector

            objectName: "imageSelector"
            Layout.fillWidth: true
            currentImageName: dialog.tile ? dialog.tile.source : ""
            onChosen: name => dialog.writeSource(name)
        }

        PropertyEditor {
            objectName: "imagePropertyEditor"
            Layout.fillWidth: true
            target: dialog.tile
        }
    }
}
