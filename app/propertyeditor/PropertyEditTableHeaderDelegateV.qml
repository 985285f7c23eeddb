import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// One row header of the table editor: the row's number and a button that opens the row menu
// (add before or after, remove). The menu is made at each click and gone once closed.
Rectangle {
    id: header

    required property int row
    required property int column
    required property string display
    // Set by the table editor: the table model itself, not the header's own view of it.
    property QtObject model

    implicitWidth: 48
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
                const menu = rowMenu.createObject(menuButton)
                menu.closed.connect(menu.destroy)
                menu.popup(menuButton, 0, menuButton.height)
            }
        }
    }

    Component {
        id: rowMenu

        Menu {
            objectName: "tableRowMenu"

            MenuItem {
                text: qsTr("Add Row Before")
                onTriggered: header.model.insertRow(header.row)
            }
            MenuItem {
                text: qsTr("Add Row After")
                onTriggered: header.model.insertRow(header.row + 1)
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Remove Row")
                onTriggered: header.model.removeRow(header.row)
            }
        }
    }
}
