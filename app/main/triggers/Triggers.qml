import QtQuick
import app
import zel.automation
import doc.help

// The triggers page of the main window: the list editor of the process manager's triggers,
// built the first time the page shows and kept from then on. It keeps its view state in the
// storage of its place in the window. The triggers themselves travel with the programs in the
// project.
Item {
    id: page

    onVisibleChanged: {
        if (visible)
            content.active = true
    }
    Component.onCompleted: {
        if (visible)
            content.active = true
    }

    Loader {
        id: content

        objectName: "triggersContent"
        anchors.fill: parent
        active: false
        sourceComponent: ObjectListPage {
            model: Programs.triggers
            hints: ClassDescriptions.propertyHintsFor(Programs, "triggers", "")
        }
    }
}
