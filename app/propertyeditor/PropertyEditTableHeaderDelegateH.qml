import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.dialogs
import app.icons

// One column header of the table editor: the column's header text and a button that opens the
// column menu (rename, properties, add before or after, remove). The menu is made at each click
// and gone once closed; the rename callback keeps this header, not the menu.
Rectangle {
    id: header

    required property int row
    required property int column
    required property string display
    // Set by the table editor: the table model itself, not the header's own view of it.
    property QtObject model
    // The column object, read from the model's header data: the header view of this Qt version
    // does not hand out roles of its own.
    readonly property QtObject tableColumn: {
        void header.display
        return header.model ? header.model.headerData(header.column, Qt.Horizontal, 258) : null
    }

    implicitWidth: 120
    implicitHeight: 32
    color: header.palette.window

    function rename() {
        const model = header.model
        const column = header.column
        ZelDialogs.showInputDialog(header, qsTr("Column Name"), header.tableColumn?.name ?? "",
                                   dialog => model.setHeaderData(column, Qt.Horizontal,
                                                                 dialog.text, Qt.EditRole))
    }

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
                const menu = columnMenu.createObject(menuButton)
                menu.closed.connect(menu.destroy)
                menu.popup(menuButton, 0, menuButton.height)
            }
        }
    }

    Component {
        id: columnMenu

        Menu {
            objectName: "tableColumnMenu"

            MenuItem {
                text: qsTr("Rename...")
                onTriggered: header.rename()
            }
            MenuItem {
                text: qsTr("Properties...")
                onTriggered: ZelDialogs.showPropertyEditorDialog(header, header.tableColumn,
                                                                 "Column Properties")
            }
            MenuItem {
                text: qsTr("Add Column Before")
                onTriggered: header.model.insertColumn(header.column)
            }
            MenuItem {
                text: qsTr("Add Column After")
                onTriggered: header.model.insertColumn(header.column + 1)
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Remove Column")
                onTriggered: header.model.removeColumn(header.column)
            }
        }
    }
}
