import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.flowsheet

// Moves an element to the top or the bottom of its own kind's drawing order (lines stay below
// every symbol). Each click marks the project, also when the element already held that end.
RowLayout {
    id: settings

    required property SheetSpaceElement target

    spacing: 2

    function move(toFront) {
        const page = settings.target ? settings.target.sheetSpace : null
        if (!page)
            return
        if (toFront)
            page.moveToFront(settings.target)
        else
            page.moveToBack(settings.target)
        ProjectManager.setShouldSave()
    }

    Button {
        objectName: "moveToFrontButton"
        // Two in a row must fit the panel's 180-pixel column.
        Layout.fillWidth: true
        leftPadding: 2
        rightPadding: 2
        text: qsTr("Move to Front")
        onClicked: settings.move(true)
    }

    Button {
        objectName: "moveToBackButton"
        Layout.fillWidth: true
        leftPadding: 2
        rightPadding: 2
        text: qsTr("Move to Back")
        onClicked: settings.move(false)
    }
}
