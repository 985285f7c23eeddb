import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.flowsheet

// The removal of the element a side panel shows, on the right of the panel's column.
Button {
    id: button

    required property SheetSpaceElement goalItem

    objectName: "deleteButton"
    Layout.alignment: Qt.AlignRight
    text: qsTr("Delete")
    palette.button: "red"
    // From the element's own page, which in a pop-out window need not be the active one.
    onClicked: {
        const page = button.goalItem ? button.goalItem.sheetSpace : null
        if (page)
            page.removeElement(button.goalItem)
    }
}
