import QtQuick
import QtQuick.Layouts
import FusionTweaks

// TABLE_DELETE: removes the first row that meets every non-blank condition.
CmdTableBase {
    id: editor

    title: qsTr("DELETE")
    expandedComponent: ColumnLayout {
        objectName: "details"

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
