import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.components
import app.dashboard
import app.dialogs
import app.propertyeditor

// The parameter group tile's settings: the property editor on the tile, and the list editor of
// its parameters, which edits the tile's list in place (rows come and go in the view at once)
// and opens on this dialog's window over it. The dialog goes when closed.
DialogBase {
    id: dialog

    required property TileParameters tile
    // The list editor opened last, while it lives.
    property var listEditor: null

    function openListEditor() {
        if (!dialog.tile)
            return null
        dialog.listEditor = ZelDialogs.objectListEditor(dialog, dialog.tile.parameters,
                                                        VisibleParametersModel,
                                                        "Edit parameter list")
        return dialog.listEditor
    }

    objectName: "parameterTilePropertiesDialog"
    title: qsTr("Parameter Tile Properties")
    modal: true
    focus: true
    standardButtons: Dialog.Close

    onClosed: dialog.destroy()

    ColumnLayout {
        PropertyEditor {
            objectName: "parameterPropertyEditor"
            Layout.fillWidth: true
            target: dialog.tile
        }

        Button {
            objectName: "selectParametersButton"
            text: "Select Parameters..."
            onClicked: dialog.openListEditor()
        }
    }
}
