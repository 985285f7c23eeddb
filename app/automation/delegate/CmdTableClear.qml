import QtQuick

// TABLE_CLEAR: removes every row of the named table. No details, so no expand button.
CmdTableBase {
    title: qsTr("CLEAR")
}
