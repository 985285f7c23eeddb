import QtQuick
import app
import zel.automation

// The triggers page of the main window: the list editor of the process manager's triggers,
// built the first time the page shows and kept from then on. It keeps its view state in the
// storage of its place in the window. The triggers themselves travel with the programs in the
// project.
ObjectListPage {
    listOwner: Programs
    listProperty: "triggers"
    contentName: "triggersContent"
}
