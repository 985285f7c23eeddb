import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.icons

// REPORT_TABLE: a data table drawn into the report, or stored in a variable. A switch whose key
// is not stored shows what the program does then (the header on, the others off) and writes
// nothing until toggled; toggles mark no project: the change check finds them.
ReportStatementEditor {
    id: editor

    icon: MaterialSymbols.table_view
    command: qsTr("REPORT TABLE")

    selector: ObjectNameSelector {
        objectName: "tableField"
        target: editor.parameters
        property: "table"
        type: "zel::Table"
        placeholderText: qsTr("Table")
    }

    options: ColumnLayout {
        objectName: "options"

        ReportSizeFields {
            parameters: editor.parameters
            titled: true
        }
        ReportOptionSwitch {
            objectName: "transposeSwitch"
            text: qsTr("Transpose table")
            parameters: editor.parameters
            key: "transpose"
        }
        ReportOptionSwitch {
            objectName: "headerSwitch"
            text: qsTr("Show header")
            parameters: editor.parameters
            key: "header"
            shown: true
        }
        ReportOptionSwitch {
            id: keyValueSwitch

            objectName: "keyValueSwitch"
            text: qsTr("Table is used as a key-value store")
            parameters: editor.parameters
            key: "keyValue"

            ToolTip.text: qsTr("This only affects JSON output. If enabled, each row represents "
                               + "a key (first column) and its value (the rest of the columns). "
                               + "It is stored as a JSON object.")
            ToolTip.visible: keyValueSwitch.hovered
        }
        ReportResultOptions {
            objectName: "jsonKeyOption"
            parameters: editor.parameters
        }
    }
}
