import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.flowsheet

// The frame of the side panel of a focused element in Edit mode: one column of the element's
// settings, which scrolls when they outgrow the panel. The column ends with a filler and the
// element's ElementDeleteButton, so that the button sits at the panel's foot.
Control {
    id: popup

    required property SheetSpaceElement goalItem
    property alias scrollName: scroll.objectName
    default property alias settings: column.data

    padding: 10
    background: ToolboxBackground {}

    contentItem: ScrollView {
        id: scroll

        contentWidth: scroll.availableWidth
        contentHeight: column.height

        ColumnLayout {
            id: column

            width: scroll.availableWidth
            height: Math.max(column.implicitHeight, scroll.availableHeight)
        }
    }
}
