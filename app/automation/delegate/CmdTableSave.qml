import QtQuick
import QtQuick.Layouts
import FusionTweaks

// TABLE_SAVE: the table written to a CSV file (the only format), appended without a header
// when asked. The append switch marks no project: the change check finds it.
CmdTableBase {
    id: editor

    title: qsTr("SAVE")
    expandedComponent: ColumnLayout {
        objectName: "details"

        GridLayout {
            columns: 2

            Label {
                text: qsTr("Format")
            }
            EnumField {
                objectName: "formatBox"
                target: editor.parms
                property: "format"
                textRole: "text"
                valueRole: "value"
                model: [{ text: qsTr("Comma Separated Values (.csv)"), value: "CSV" }]
                Layout.preferredWidth: 200
            }
            Label {
                text: qsTr("Filename")
            }
            StatementExpressionEditor {
                objectName: "filenameField"
                target: editor.parms
                property: "filename"
            }
        }
        Switch {
            id: appendSwitch

            objectName: "appendSwitch"
            text: qsTr("Append to file")
            visible: !!editor.parms && editor.parms.format === "CSV"
            checked: !!(editor.parms && editor.parms.append)
            onToggled: editor.parms.append = checked

            ToolTip.text: qsTr("If enabled, append the table data without a header to the file, "
                               + "instead of overwriting everything.")
            ToolTip.visible: appendSwitch.hovered
        }
    }
}
