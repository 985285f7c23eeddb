import QtQuick
import app.components
import app.core
import zel.utils

// A row to drag on the left, a drop target on the right. The row's startDrag() records its calls
// and what imageItem was when it ran; the target accepts the action it is told to.
Item {
    id: root

    width: 400
    height: 300

    property int startCount: 0
    property bool usePicture: false
    property Item pictureAtStart: null
    property var finished: []
    property var sentAtFinish: null
    property int clicks: 0
    property int acceptAction: Qt.CopyAction
    property var droppedFormats: []
    property string droppedStatement
    property string droppedText
    readonly property QtObject rowDrag: row.Drag
    readonly property QtObject plainDrag: plain.Drag
    // An item in no window: it cannot be pictured.
    property Item loose: Item {
        width: 30
        height: 30
    }

    MimeDragArea {
        id: row

        objectName: "row"
        x: 0
        y: 0
        width: 100
        height: 100

        function startDrag() {
            root.startCount++
            root.pictureAtStart = imageItem
            if (root.usePicture)
                imageItem = picture
            return {
                [MimeType.statement]: ZelQml.stringToByteArray('{"name":"Förder"}'),
                "text/plain": "Pump " + root.startCount
            }
        }

        onClicked: root.clicks++
        onDragFinished: dropAction => {
            root.finished = root.finished.concat([dropAction])
            root.sentAtFinish = Drag.mimeData
        }
    }

    MimeDragArea {
        id: plain

        objectName: "plain"
        x: 0
        y: 150
        width: 100
        height: 100

        onDragFinished: dropAction => root.finished = root.finished.concat([dropAction])
    }

    Rectangle {
        id: picture

        objectName: "picture"
        x: 110
        y: 0
        width: 40
        height: 20
        color: "red"
    }

    DropArea {
        objectName: "target"
        x: 200
        y: 0
        width: 200
        height: 300

        onDropped: drop => {
            root.droppedFormats = drop.formats
            root.droppedStatement = drop.getDataAsString(MimeType.statement)
            root.droppedText = drop.text
            drop.accept(root.acceptAction)
        }
    }
}
