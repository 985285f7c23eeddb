import QtQuick
import QtQuick.Controls.Fusion
import FusionTweaks
import zel.color
import app.dialogs

// A window to open dialogs on, and a framed list as the selector dialogs frame theirs.
Rectangle {
    id: scene
    width: 900
    height: 700
    color: "#d0d0d0"

    readonly property color ringOnBase: Qt.tint(framing.palette.base,
            Colors.transparent(Fusion.highlightedOutline(framing.palette), 40 / 255))

    function openOkCancel() {
        return ZelDialogs.showOkCancelDialog(scene, "Delete",
                                             "Delete the user and every role granted to it? "
                                             .repeat(6))
    }

    function openMessage() {
        return ZelDialogs.showMessageDialog(scene, "Note", "a long message that wraps ".repeat(12))
    }

    function openParameterProperties(parameter) {
        return ZelDialogs.showParameterPropertiesDialog(scene, parameter)
    }

    function highlightOf(item) {
        return item.palette.highlight
    }

    Control {
        id: framing
        objectName: "framing"
        x: 20
        y: 20
        width: 160
        height: 120
        padding: 2
        focusPolicy: Qt.NoFocus
        contentItem: ListView {
            id: list
            objectName: "list"
            model: 4
            delegate: Label { text: "Row " + index }
        }
        background: FocusBorder {
            control: framing
            visualFocus: list.activeFocus
        }
    }
}
