import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs
import app.icons
import zel.utils
import doc.help

// The bar over one member of an object list: a toggle that opens and closes the member's
// property editor, with the grip for reordering, the row's own items (name, class, state), and
// the buttons for the class's help page, the member's removal and its menu. The menu moves the
// member between groups, which only the hardware-configuration right allows.
Button {
    id: header

    required property Item delegate
    readonly property var objectHints: ClassDescriptions.objectHintsFor(header.delegate.modelObject)
    readonly property alias dragActive: handle.drag.active
    property Item dragTarget: null
    default property alias content: items.data

    // The question of the removal for the member at the index of the moment of the answer; the
    // dialog, or null.
    function askRemoval() {
        const question = qsTr("Are you sure you want to remove this %1?")
                         .arg(String(header.objectHints.desc ?? ""))
        return ZelDialogs.showOkCancelDialog(header, qsTr("Delete"), question, () => {
            // The row may be gone, or the member removed elsewhere, while the question was open.
            const delegate = header.delegate
            if (!delegate || !delegate.model || delegate.modelIndex < 0
                    || delegate.model.get(delegate.modelIndex) !== delegate.modelObject)
                return
            delegate.model.remove(delegate.modelIndex)
            ProjectManager.setShouldSave()
        })
    }

    function showHelp() {
        return ZelDialogs.showHelpDialog(header, qsTr("Help"), "class:" + encodeURIComponent(
                                             ZelQml.objectClassName(header.delegate.modelObject)))
    }

    checkable: true
    padding: 0
    Layout.fillWidth: true
    // A layout may not shift the bar down: it stays at the top of its row.
    onYChanged: {
        if (header.y !== 0)
            header.y = 0
    }

    background: ButtonBackground {
        radius: 4
    }

    contentItem: RowLayout {
        spacing: 2

        DragHandle {
            id: handle

            objectName: "objectHeaderDragHandle"
            drag.target: header.dragTarget
        }

        Text {
            objectName: "objectHeaderArrow"
            text: header.checked ? MaterialSymbols.arrow_drop_up : MaterialSymbols.arrow_drop_down
            font.family: MaterialSymbols.fontFamily
            font.pixelSize: 20
            color: header.palette.highlightedText
        }

        RowLayout {
            id: items

            spacing: 4
            Layout.fillWidth: true
        }

        IconFlatButton {
            objectName: "objectHeaderHelp"
            text: MaterialSymbols.info
            iconColor: header.palette.highlightedText
            visible: typeof header.objectHints._help === "string" && header.objectHints._help !== ""
            onClicked: header.showHelp()
        }

        IconFlatButton {
            objectName: "objectHeaderRemove"
            text: MaterialSymbols.close_small
            iconColor: header.palette.highlightedText
            onClicked: header.askRemoval()
        }

        IconFlatButton {
            id: menuButton

            objectName: "objectHeaderMenuButton"
            text: MaterialSymbols.more_vert
            iconColor: header.palette.highlightedText
            enabled: AccountManager.activeRole.hardwareConfiguration
            onClicked: {
                menuLoader.active = true
                menuLoader.item.popup()
            }

            Loader {
                id: menuLoader

                objectName: "objectHeaderMenuLoader"
                active: false
                sourceComponent: ObjectManipulationMenu {
                    target: header.delegate.modelObject
                }
            }
        }
    }
}
