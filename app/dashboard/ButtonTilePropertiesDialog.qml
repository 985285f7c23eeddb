import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.components
import app.core
import app.dashboard
import app.icons
import app.propertyeditor
import zel.utils

// The button tile's settings: its look, state and choice in the property editor, the icon name
// (typed, or picked in the icon chooser) and the action program. Every edit applies at once;
// the opener holds an undo cluster for the dialog's lifetime, so that all of them are one undo
// step. The dialog goes when closed, with a chooser still open on it.
DialogBase {
    id: dialog

    required property TileButton tile

    function openIconChooser() {
        const component = Qt.createComponent("IconChooserDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn("[dashboard] No icon chooser:", component.errorString())
            return null
        }
        // A popup has no window of its own to find the overlay by: the chooser takes the one
        // this dialog stands on.
        const chooser = component.createObject(dialog, { tile: dialog.tile,
                                                         parent: dialog.parent })
        chooser?.open()
        return chooser
    }

    objectName: "buttonTilePropertiesDialog"
    title: qsTr("Button Tile Properties")
    modal: true
    focus: true
    standardButtons: Dialog.Close

    // The action program as the dialog found it; its edits join the dialog's undo step.
    property var actionBefore: null

    Component.onCompleted: dialog.actionBefore = dialog.tile ? dialog.tile.actionSnapshot() : null
    onClosed: {
        if (dialog.tile && dialog.actionBefore)
            dialog.tile.recordActionEdits(dialog.actionBefore)
        dialog.destroy()
    }

    ColumnLayout {
        PropertyEditor {
            objectName: "buttonPropertyEditor"
            Layout.fillWidth: true
            target: dialog.tile
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Icon")
            }

            // Shows the tile's icon; typed text is written only when accepted.
            TextField {
                id: iconField

                objectName: "iconField"
                Layout.fillWidth: true
                focus: true
                text: dialog.tile?.icon ?? ""
                onAccepted: {
                    if (!dialog.tile)
                        return
                    dialog.tile.icon = iconField.text
                    ProjectManager.setShouldSave()
                }
            }

            Button {
                objectName: "iconChooserButton"
                Layout.preferredWidth: 25
                implicitWidth: 25
                font.family: MaterialSymbols.fontFamily
                text: MaterialSymbols.lookupCodepoint("auto_awesome")
                onClicked: dialog.openIconChooser()
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Action")
            }

            // The program button lives in app.automation, which comes after this module: it
            // is made by module and type.
            Item {
                id: actionHolder

                property Item button: null

                Layout.fillWidth: true
                implicitWidth: button ? button.implicitWidth : 0
                implicitHeight: button ? button.implicitHeight : 0

                Component.onCompleted: {
                    button = ZelQml.loadQml("app.automation", "ProgramEditorButton",
                                            { objectName: "actionButton",
                                              program: dialog.tile?.action ?? null },
                                            actionHolder)
                    if (!button)
                        return
                    button.program = Qt.binding(() => dialog.tile?.action ?? null)
                    button.width = Qt.binding(() => actionHolder.width)
                }
            }
        }
    }
}
