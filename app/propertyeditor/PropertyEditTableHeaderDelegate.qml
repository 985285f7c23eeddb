import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// What a column and a row header of the table editor share: the header text and a button that
// opens the header's menu. The menu is made at each click and gone once closed, so that each
// opening reads the header's column or row as it is then.
Rectangle {
    id: header

    required property int row
    required property int column
    required property string display
    // Set by the table editor: the table model itself, not the header's own view of it.
    property QtObject model
    // The menu the button opens, made with the button as its parent.
    property Component menu

    implicitHeight: 32
    color: header.palette.window

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 0

        Label {
            objectName: "tableHeaderLabel"
            text: header.display
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: header.palette.windowText
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        IconToolButton {
            id: menuButton

            objectName: "tableHeaderMenuButton"
            text: MaterialSymbols.arrow_drop_down
            pixelSize: 18
            onClicked: {
                const menu = header.menu.createObject(menuButton)
                menu.closed.connect(menu.destroy)
                menu.popup(menuButton, 0, menuButton.height)
            }
        }
    }
}
