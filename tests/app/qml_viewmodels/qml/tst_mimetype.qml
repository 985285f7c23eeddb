import QtQuick
import QtTest
import app.core

TestCase {
    name: "MimeType"

    function test_names_data() {
        return [
            { tag: "parameters", value: "application/x.zel.parameters" },
            { tag: "deviceTreeObject", value: "application/x.zel.device-tree-object" },
            { tag: "programReference", value: "application/x.zel.program-reference" },
            { tag: "statement", value: "application/x.zel.statement+json" },
            { tag: "statementSequence", value: "application/x.zel.statement-sequence" },
            { tag: "flowsheetPage", value: "application/x.zel.flowsheet-page" },
            { tag: "flowsheetSelection", value: "application/x.zel.flowsheet-selection" },
            { tag: "flowsheetSymbol", value: "application/x.zel.flowsheet-symbol" },
            { tag: "dashboardPage", value: "application/x.zel.dashboard-page" },
            { tag: "dashboardTile", value: "application/x.zel.dashboard-tile" },
        ]
    }

    function test_names(data) {
        compare(MimeType[data.tag], data.value)
    }
}
