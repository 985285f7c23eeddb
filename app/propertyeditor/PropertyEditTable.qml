pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import FusionTweaks
import QtQuick.Layouts
import zel.core

// The cells of a table model as a grid, edited in place, with a menu on every column and row
// header and a tool bar that appends and clears. Every change goes straight to the model: no
// undo record, no project mark of its own (the change check of the project finds it); a
// persisted table writes its file by itself.
GroupBox {
    id: editor

    required property BasicTableModel target
    readonly property BasicTableModel tableModel: editor.target

    Layout.fillWidth: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                spacing: 0

                // The tool bar's three texts stay as they are in every language.
                ToolButton {
                    objectName: "tableAppendRow"
                    text: "Append Row"
                    onClicked: editor.tableModel.insertRow(editor.tableModel.rowCount())
                }
                ToolButton {
                    objectName: "tableAppendColumn"
                    text: "Append Column"
                    onClicked: editor.tableModel.insertColumn(editor.tableModel.columnCount())
                }
                ToolButton {
                    objectName: "tableClear"
                    text: "Clear Table"
                    onClicked: editor.tableModel.clear()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }

        Item {
            id: area

            implicitWidth: 1000
            implicitHeight: 320
            Layout.fillWidth: true
            Layout.fillHeight: true

            HorizontalHeaderView {
                id: columnHeaders

                objectName: "tableColumnHeaders"
                anchors.left: grid.left
                anchors.top: parent.top
                anchors.right: parent.right
                syncView: grid
                clip: true
                model: editor.tableModel
                delegate: PropertyEditTableHeaderDelegateH {
                    model: editor.tableModel
                }
            }

            VerticalHeaderView {
                id: rowHeaders

                objectName: "tableRowHeaders"
                anchors.top: grid.top
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                syncView: grid
                clip: true
                model: editor.tableModel
                delegate: PropertyEditTableHeaderDelegateV {
                    model: editor.tableModel
                }
            }

            TableView {
                id: grid

                objectName: "tableGrid"
                anchors.left: rowHeaders.right
                anchors.top: columnHeaders.bottom
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                rowSpacing: 1
                columnSpacing: 1
                model: editor.tableModel
                selectionModel: ItemSelectionModel {
                    model: editor.tableModel
                }
                delegate: PropertyEditTableDelegate {}
            }
        }
    }
}
