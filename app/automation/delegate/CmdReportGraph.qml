import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.dashboard
import app.icons

// REPORT_GRAPH: a dashboard graph tile drawn into the report, or stored in a variable. Its
// options (the logging period as X axis, title, size and the JSON key) exist only while the
// statement is expanded. The switch marks no project: the change check finds it.
ReportStatementEditor {
    id: editor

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

    icon: MaterialSymbols.trending_up
    command: qsTr("REPORT GRAPH")

    selector: ObjectNameSelector {
        objectName: "graphField"
        target: editor.parameters
        property: "graph"
        type: "TileGraph"
        placeholderText: qsTr("Graph")
        // Every graph of every dashboard, those without a name under their title: one chosen
        // is named after it, so that the statement can refer to it.
        choices: editor.graphs
        unnamedLabel: "title"
        nameFor: graph => graph.ensureName()
    }

    options: ColumnLayout {
        objectName: "options"

        ReportOptionSwitch {
            objectName: "overrideSwitch"
            text: qsTr("Override X axis/time domain with the logging period")
            parameters: editor.parameters
            key: "overrideXAxisWithLogDomain"
        }
        ReportSizeFields {
            parameters: editor.parameters
            titled: true
            proportioned: true
            widthPlaceholder: "100"
            aspectPlaceholder: "66.7"
        }
        ReportResultOptions {
            objectName: "jsonKeyOption"
            parameters: editor.parameters
        }
    }
}
