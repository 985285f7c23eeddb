import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.utils
import app.components

// The frame of every in-window dialog: put into its window's overlay and centred there until
// the user first moves it by the header or presses the resize grip; raised above the other
// dialogs whenever it takes the focus; a panel with rounded lower corners over a soft shadow.
Dialog {
    id: dialog

    property real minimumWidth: dialog.implicitWidth
    property real minimumHeight: dialog.implicitHeight
    property bool resizable: false

    parent: Overlay.overlay
    // Bindings until the first move: a dialog never moved stays centred as sizes change.
    x: dialog.parent ? Math.round((dialog.parent.width - dialog.width) / 2) : 0
    y: dialog.parent ? Math.round((dialog.parent.height - dialog.height) / 2) : 0

    // Larger than its window, it keeps its size and stands partly outside.
    PopupKeepsSize {
        popup: dialog
    }

    // The resize grip, 5 pixels beyond every edge, beneath the header and the content. It lives in
    // the popup's own item rather than the background: Qt 6.4 hands a modal popup's presses to
    // the popup item before its background, which would never see one.
    WindowSizeHandle {
        id: sizeHandle

        property bool initialized: false

        x: bg.x - 5
        y: bg.y - 5
        width: bg.width + 10
        height: bg.height + 10
        target: dialog
        enabled: dialog.resizable

        onDragged: {
            if (!sizeHandle.initialized) {
                sizeHandle.initialized = true
                // Plain values end the centring bindings.
                dialog.x = dialog.x
                dialog.y = dialog.y
                sizeHandle.minimumWidth = dialog.minimumWidth
                sizeHandle.minimumHeight = dialog.minimumHeight
            }
            dialog.forceActiveFocus(Qt.MouseFocusReason)
        }
    }

    Component.onCompleted: {
        sizeHandle.parent = dialog.contentItem.parent
        ZelQml.stackBefore(sizeHandle, dialog.contentItem)
    }

    // The dialog is no item of the scene; its content item stands in for it.
    onActiveFocusChanged: {
        if (dialog.activeFocus)
            ZelQml.moveToFront(dialog.contentItem, dialog.parent)
    }

    header: DialogHeader {
        id: diagHeader

        text: dialog.title

        AbsoluteDragHandle {
            id: moveHandle

            property point origin: Qt.point(0, 0)

            anchors.fill: parent
            cursorShape: Qt.ArrowCursor

            onPressed: dialog.forceActiveFocus(Qt.MouseFocusReason)
            onStartDrag: moveHandle.origin = Qt.point(dialog.x, dialog.y)
            onUpdateDrag: (dx, dy) => {
                const area = dialog.parent
                // The minimum last: a dialog larger than its window keeps its far edge inside.
                dialog.x = Math.min(Math.max(moveHandle.origin.x + dx, 0),
                                    area.width - dialog.width)
                dialog.y = Math.min(Math.max(moveHandle.origin.y + dy, 0),
                                    area.height - dialog.height)
            }
        }
    }

    background: Item {
        id: bg

        // Pre-blurred at build time: black at 50 %, blur 32, 4 pixels down.
        BorderImage {
            x: -32
            y: -32 + 4
            width: bg.width + 64
            height: bg.height + 64
            border { left: 64; top: 64; right: 64; bottom: 64 }
            source: "qrc:/app/components/dialogshadow.png"
        }

        Rectangle {
            id: bgrect

            y: diagHeader.height
            width: bg.width
            height: bg.height - diagHeader.height
            color: dialog.palette.window
            radius: 5

            // Square upper corners, under the header.
            Rectangle {
                width: parent.width
                height: Math.min(5, parent.height)
                color: parent.color
            }
        }
    }
}
