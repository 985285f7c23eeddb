import QtQuick
import QtQuick.Controls
import app.components
import app.dashboard
import app.propertyeditor

// The bar tile's settings: its colours and border in the property editor, written to the tile
// as they are edited. No apply step: Close only closes, and the dialog goes when closed.
DialogBase {
    id: dialog

    required property TileBar tile

    objectName: "barPropertiesDialog"
    title: qsTr("Bar Tile Properties")
    modal: true
    focus: true
    standardButtons: Dialog.Close

    onClosed: dialog.destroy()

    PropertyEditor {
        objectName: "barPropertyEditor"
        target: dialog.tile
    }
}
