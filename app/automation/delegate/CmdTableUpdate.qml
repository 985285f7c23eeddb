import QtQuick
import QtQuick.Layouts
import FusionTweaks

// TABLE_UPDATE: writes the non-blank values into the first row that meets every non-blank
// condition.
CmdTableBase {
    id: editor

    title: qsTr("UPDATE")
    expandedComponent: ColumnLayout {
        objectName: "details"

        CmdTableSetList {
            objectName: "setList"
            parameters: editor.parms
            table: editor.table
        }
        Label {
            objectName: "whereLabel"
            text: qsTr("WHERE")
            Layout.leftMargin: -10
        }
        CmdTableConditionList {
            objectName: "conditionList"
            parameters: editor.parms
            table: editor.table
        }
    }
}
