import QtQuick
import QtQuick.Layouts
import FusionTweaks

// TABLE_LOAD: the table's rows read from a CSV file (the only format).
CmdTableBase {
    id: editor

    title: qsTr("LOAD")
    expandedComponent: GridLayout {
        objectName: "details"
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
}
