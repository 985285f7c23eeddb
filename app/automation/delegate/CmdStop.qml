import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// Stops programs: which ones, and the reason handed to the stop.
StatementSimple {
    id: stop

    readonly property var parameters: stop.statement ? stop.statement.parameters : null

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.stop
        color: Statements.palette.stop
    }
    Label {
        objectName: "commandLabel"
        text: stop.statement ? stop.statement.command : ""
    }
    EnumField {
        objectName: "whatField"
        target: stop.parameters
        property: "what"
        textRole: "text"
        valueRole: "value"
        Layout.preferredWidth: 180
        model: ListModel {
            ListElement { text: qsTr("THIS PROGRAM"); value: "program" }
            ListElement { text: qsTr("PROGRAM AND CALLERS"); value: "callers" }
            ListElement { text: qsTr("UNRELATED PROGRAMS"); value: "other_programs" }
            ListElement { text: qsTr("ALL PROGRAMS"); value: "all_programs" }
        }
    }
    Label {
        text: qsTr("REASON")
    }
    StatementExpressionEditor {
        objectName: "reasonField"
        target: stop.parameters
        property: "reason"
        placeholderText: qsTr("Reason")
    }
}
