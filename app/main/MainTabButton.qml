import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.icons

// One tab of the main tab bar: an icon glyph over a rich-text label whose underlined letter is
// its Alt shortcut. The shortcut works only while the button can be seen and used. A frame
// shows the keyboard focus.
Button {
    id: control

    property int index: 0
    property string materialIcon
    property string shortcutSequence

    readonly property color labelColor: Qt.darker(control.palette.highlightedText, 1.025)

    checkable: true
    autoExclusive: true
    flat: true
    Layout.fillWidth: true

    Shortcut {
        sequence: control.shortcutSequence
        enabled: control.visible && control.enabled && control.shortcutSequence !== ""
        // As a click: checks the button, takes the focus (which would otherwise stay on the page
        // now hidden) and reports the click.
        onActivated: {
            control.checked = true
            control.forceActiveFocus(Qt.ShortcutFocusReason)
            control.clicked()
        }
    }

    contentItem: Column {
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.materialIcon
            font.family: MaterialSymbols.fontFamily
            font.pixelSize: 32
            color: control.labelColor
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.text
            textFormat: Text.StyledText
            color: control.labelColor
        }
    }

    background: Rectangle {
        implicitWidth: 110
        color: control.hovered ? Qt.darker(control.palette.dark, 1.2)
                               : Qt.darker(control.palette.dark, 2)

        Behavior on color {
            ColorAnimation {
                duration: 250
                easing.type: Easing.InOutQuad
            }
        }

        Rectangle {
            anchors.fill: parent
            visible: control.checked
            color: control.palette.highlight
        }
        // The keyboard's place: a frame in the label colour, which reads on the dark bar and on
        // the checked tab's highlight alike.
        Rectangle {
            objectName: "focusFrame"
            anchors.fill: parent
            anchors.margins: 3
            visible: control.visualFocus
            color: "transparent"
            border.width: 2
            border.color: control.labelColor
            radius: 2
        }
    }
}
