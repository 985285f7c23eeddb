import QtQuick
import FusionTweaks
import zel.serialize
import app.dialogs

// A list of named objects to browse, choose from, drag from and drop onto. A ZelList is shown
// through its own item model, any other model as it is; the rows always get the object model
// itself, so that they change a ZelList through its operations. Keys that reach the view (also
// those a host forwards to it) go to the list first. Drops on the view are handed to the host
// untouched: only the host knows whether one counts.
FocusScope {
    id: root

    required property var objectModel

    property alias footer: listView.footer
    property alias delegate: listView.delegate
    property alias containsDrag: dropArea.containsDrag
    property alias currentIndex: listView.currentIndex

    signal dropped(var drop)
    signal objectSelected(QtObject object)

    Keys.forwardTo: [listView]

    DropArea {
        id: dropArea

        objectName: "viewDropArea"
        anchors.fill: parent

        onDropped: drop => root.dropped(drop)

        ListView {
            id: listView

            objectName: "objectList"
            anchors.fill: parent
            clip: true
            focus: true
            activeFocusOnTab: true
            model: root.objectModel instanceof ZelList ? root.objectModel.model : root.objectModel
            ScrollBar.vertical: ScrollBar {}

            // Return only: the keypad's Enter is left to whoever else takes it.
            Keys.onReturnPressed: {
                if (listView.currentItem)
                    listView.currentItem.doubleClicked()
            }

            delegate: ObjectListViewDelegate {
                model: root.objectModel
                width: listView.width

                onDoubleClicked: root.objectSelected(modelData)
            }
        }
    }
}
