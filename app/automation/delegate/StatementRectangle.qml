import QtQuick
import FusionTweaks

// The frame of a statement or of one part of it: highlight while its row is selected or the
// statement runs, else the editor's background; rounded, a separator along the bottom, the
// editor's tooltip, and the contents drawn magnified by the tree's zoom.
Rectangle {
    id: frame

    required property Item statementBase
    readonly property Item statementDelegate: frame.statementBase
                                              ? frame.statementBase.statementDelegate : null
    default property alias contents: contentsItem.data
    readonly property real zoom: frame.HierarchyProperties.scale

    color: (frame.statementDelegate && frame.statementDelegate.selected)
           || (frame.statementBase && frame.statementBase.active)
           ? frame.palette.highlight : frame.statementBase.backgroundColor
    radius: 3 * frame.zoom
    implicitWidth: (contentsItem.childrenRect.width + 4) * frame.zoom
    implicitHeight: contentsItem.childrenRect.height * frame.zoom

    ToolTip.text: frame.statementBase ? frame.statementBase.toolTip : ""
    ToolTip.visible: hh.hovered

    // The frame's own parts go through data: whatever is declared inside a frame belongs to its
    // contents.
    data: [
        HoverHandler {
            id: hh
            objectName: "hoverHandler"
            enabled: !!frame.statementBase && frame.statementBase.toolTip !== ""
        },
        Rectangle {
            objectName: "separator"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 3
            anchors.rightMargin: 3
            height: 1
            color: frame.palette.dark
        },
        // Presses the editor's controls leave to the frame; reports double clicks to the row.
        MouseArea {
            id: dragArea

            objectName: "dragArea"
            readonly property Item statementDelegate: frame.statementDelegate
            readonly property bool fixed: dragArea.statementDelegate
                                          ? dragArea.statementDelegate.fixed : false

            anchors.fill: parent
            hoverEnabled: false

            onDoubleClicked: {
                if (dragArea.statementDelegate)
                    dragArea.statementDelegate.doubleClicked()
            }

            Item {
                id: contentsItem

                objectName: "contents"
                // Controls inside take their hover setting from the nearest declaration: this
                // one, not the mouse area's.
                readonly property bool hoverEnabled: true

                x: 2 * frame.zoom
                y: 0
                scale: contentsItem.HierarchyProperties.scale
                transformOrigin: Item.TopLeft
            }
        }
    ]
}
