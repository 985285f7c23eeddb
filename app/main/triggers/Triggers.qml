import QtQuick

// The triggers page of the main window; its editor arrives with the list editor. The triggers
// themselves travel with the programs in the project.
Item {
}
