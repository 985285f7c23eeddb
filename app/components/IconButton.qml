import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.icons

// A push button whose face shows a glyph of the icon font beside or above a text label, each
// with its own size and colour. Only the content is its own; the rest is the Fusion button's.
Button {
    id: control

    property string materialIcon: MaterialSymbols.check
    property string materialFont: MaterialSymbols.fontFamily
    property bool leftToRight: true
    property color iconColor: control.palette.buttonText
    property color textColor: control.palette.buttonText
    property real iconSize: 16
    property real textSize: 12
    property bool isBold: false

    contentItem: GridLayout {
        columnSpacing: 0
        rowSpacing: 0
        flow: control.leftToRight ? GridLayout.LeftToRight : GridLayout.TopToBottom

        Text {
            objectName: "glyph"
            text: control.materialIcon
            font.family: control.materialFont
            font.pixelSize: control.iconSize
            color: control.iconColor
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignCenter
            Layout.fillHeight: control.leftToRight
            Layout.fillWidth: !control.leftToRight
            visible: text !== ""
        }

        Text {
            id: textLabel

            objectName: "textLabel"
            text: control.text
            font.pixelSize: control.textSize
            font.bold: control.isBold
            color: control.textColor
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.alignment: control.leftToRight ? Qt.AlignVCenter : Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: text !== ""
        }
    }
}
