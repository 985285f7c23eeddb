import QtQuick

// TABLE_INSERT: adds one row made of the non-blank values.
CmdTableBase {
    id: editor

    title: qsTr("INSERT")
    expandedComponent: CmdTableSetList {
        objectName: "setList"
        parameters: editor.parms
        table: editor.table
    }
}
