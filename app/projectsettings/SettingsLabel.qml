import QtQuick
import QtQuick.Controls
import app.components

// The label of a settings field, as wide as the label column of the page's alignment group; its
// tool tip is the field's description.
Item {
    id: holder

    property alias text: label.text
    property string toolTip
    property alias font: label.font

    AlignmentGroup.preferredMargin: label.implicitWidth
    implicitWidth: holder.AlignmentGroup.margin
    implicitHeight: label.implicitHeight

    Label {
        id: label

        width: holder.width
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && holder.toolTip !== ""
    ToolTip.text: holder.toolTip
    ToolTip.delay: 500
}
