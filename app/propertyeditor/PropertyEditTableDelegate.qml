import QtQuick
import QtQuick.Controls
import FusionTweaks

// One cell of the table editor. The edit lives in the cell itself: a double click, F2 or Return
// opens a field over the label with the cell's text selected; Return, Enter or leaving the field
// commits, Escape cancels. A commit of the text as it was writes nothing, so a number shown
// rounded is not stored rounded, and a persisted table is not written again.
Rectangle {
    id: cell

    required property var model
    required property string display
    property bool editing: false

    implicitWidth: 120
    implicitHeight: 32

    function startEditing() {
        cell.editing = true
    }

    function commit(text) {
        if (!cell.editing)
            return
        cell.editing = false
        if (text !== cell.display)
            cell.model.display = text
    }

    function cancel() {
        cell.editing = false
    }

    Label {
        id: label

        objectName: "tableCellLabel"
        anchors.fill: parent
        anchors.margins: 2
        text: cell.display
        // A table's cells are project data: never markup that loads anything.
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: !cell.editing
    }

    MouseArea {
        anchors.fill: parent
        onClicked: cell.forceActiveFocus()
        onDoubleClicked: cell.startEditing()
    }

    Keys.onPressed: event => {
        if (!cell.editing && (event.key === Qt.Key_F2 || event.key === Qt.Key_Return
                              || event.key === Qt.Key_Enter)) {
            cell.startEditing()
            event.accepted = true
        }
    }

    Loader {
        id: field

        x: label.x
        y: label.y
        width: label.width
        height: label.height
        active: cell.editing
        sourceComponent: TextField {
            objectName: "tableCellField"
            Component.onCompleted: {
                text = cell.display
                selectAll()
                forceActiveFocus()
            }
            onEditingFinished: cell.commit(text)
            Keys.onEscapePressed: cell.cancel()
        }
    }
}
