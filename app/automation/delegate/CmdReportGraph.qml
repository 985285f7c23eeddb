import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.dashboard
import app.icons

// REPORT_GRAPH: a dashboard graph tile drawn into the report, or stored in a variable. Its
// options (the logging period as X axis, title, size and the JSON key) exist only while the
// statement is expanded. The switch marks no project: the change check finds it.
StatementBase {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null

    // The graph tiles of all dashboards, in dashboard and tile order.
    function graphs() {
        const found = []
        const dashboards = DashboardManager.dashboards
        for (let i = 0; i < dashboards.length; ++i) {
            const tiles = dashboards.get(i).tiles
            for (let j = 0; j < tiles.length; ++j) {
                const tile = tiles.get(j)
                if (tile instanceof TileGraph)
                    found.push(tile)
            }
        }
        return found
    }

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            width: Math.max(implicitWidth, editor.availableWidth / Math.max(frame.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.trending_up
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("REPORT GRAPH")
                }
                ObjectNameSelector {
                    objectName: "graphField"
                    target: editor.parameters
                    property: "graph"
                    type: "TileGraph"
                    placeholderText: qsTr("Graph")
                    // Every graph of every dashboard, those without a name under their title:
                    // one chosen is named after it, so that the statement can refer to it.
                    choices: editor.graphs
                    unnamedLabel: "title"
                    nameFor: graph => graph.ensureName()
                }
                ReportResultSelector {
                    objectName: "resultSelector"
                    parameters: editor.parameters
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    objectName: "expando"
                    target: editor.parameters
                    property: "expanded"
                }
            }

            Loader {
                objectName: "optionsLoader"
                active: !!(editor.parameters && editor.parameters.expanded)
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: true

                sourceComponent: ColumnLayout {
                    objectName: "options"

                    Switch {
                        objectName: "overrideSwitch"
                        text: qsTr("Override X axis/time domain with the logging period")
                        checked: !!(editor.parameters
                                    && editor.parameters.overrideXAxisWithLogDomain)
                        onToggled: editor.parameters.overrideXAxisWithLogDomain = checked
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Title")
                        }
                        StatementExpressionEditor {
                            objectName: "titleField"
                            target: editor.parameters
                            property: "title"
                            placeholderText: qsTr("Title")
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Width [% of page width]")
                        }
                        StatementExpressionEditor {
                            objectName: "widthField"
                            target: editor.parameters
                            property: "width"
                            placeholderText: "100"
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Aspect ratio [%]")
                        }
                        StatementExpressionEditor {
                            objectName: "aspectField"
                            target: editor.parameters
                            property: "aspect_ratio"
                            placeholderText: "66.7"
                        }
                    }
                    ReportResultOptions {
                        objectName: "jsonKeyOption"
                        parameters: editor.parameters
                    }
                }
            }
        }
    }
}
