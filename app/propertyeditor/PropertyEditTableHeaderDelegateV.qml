import QtQuick
import QtQuick.Controls

// One row header of the table editor: the row's number and a button that opens the row menu
// (add before or after, remove).
PropertyEditTableHeaderDelegate {
    id: header

    implicitWidth: 48

    menu: Menu {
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
