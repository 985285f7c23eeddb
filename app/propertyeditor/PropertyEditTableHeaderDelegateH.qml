import QtQuick
import QtQuick.Controls
import app.dialogs

// One column header of the table editor: the column's header text and a button that opens the
// column menu (rename, properties, add before or after, remove). The rename callback keeps this
// header, not the menu, which is gone by the time the dialog is accepted.
PropertyEditTableHeaderDelegate {
    id: header

    // The column object, read from the model's header data: the header view of this Qt version
    // does not hand out roles of its own.
    readonly property QtObject tableColumn: {
        void header.display
        return header.model ? header.model.headerData(header.column, Qt.Horizontal, 258) : null
    }

    implicitWidth: 120

    function rename() {
        const model = header.model
        const column = header.column
        ZelDialogs.showInputDialog(header, qsTr("Column Name"), header.tableColumn?.name ?? "",
                                   dialog => model.setHeaderData(column, Qt.Horizontal,
                                                                 dialog.text, Qt.EditRole))
    }

    menu: Menu {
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
