import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.core
import zel.serialize

// The editor of every table statement: the table chosen by name, the statement's word and, for
// an editor that supplies one, a details section made only while expanded (margins 20 left,
// 4 right and bottom). `table` is the table the name stands for now: looked up through the
// registry's maps, which announce registrations, renames and removals. Every read of a key
// creates it, so the maps are read by name only, never listed.
StatementBase {
    id: base

    property string icon: MaterialSymbols.table_view
    readonly property var parms: base.statement ? base.statement.parameters : null
    property string title: ""
    readonly property Table table: {
        const category = NameRegistry.map["zel::Table"]
        const name = base.parms ? base.parms.table : undefined
        if (!category || typeof name !== "string" || name === "")
            return null
        const found = category.map[name]
        return found instanceof Table ? found : null
    }
    readonly property bool expanded: expando.checked
    property Component expandedComponent: null

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: base

        ColumnLayout {
            objectName: "column"
            width: Math.max(implicitWidth, base.availableWidth / Math.max(frame.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: base.icon
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("TABLE")
                }
                ObjectNameSelector {
                    objectName: "tableField"
                    target: base.parms
                    property: "table"
                    type: "zel::Table"
                    placeholderText: qsTr("Table")
                }
                Label {
                    objectName: "titleLabel"
                    text: base.title
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: base.parms
                    property: "expanded"
                    visible: base.expandedComponent !== null
                }
            }

            Loader {
                objectName: "detailsLoader"
                active: base.expandedComponent !== null && base.expanded
                visible: active
                sourceComponent: base.expandedComponent
                Layout.leftMargin: 20
                Layout.rightMargin: 4
                Layout.bottomMargin: 4
                Layout.fillWidth: true
            }
        }
    }
}
