import QtQuick
import QtQuick.Controls

// A list of 100 rows: the view makes the rows in view and in its cache buffer, as any list does.
ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "Start-up anchor"

    header: ToolBar {
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Button { text: "Open" }
            Button { text: "Save" }
            Button { text: "Run" }
        }
    }

    ListView {
        anchors.fill: parent
        model: 100
        delegate: ItemDelegate {
            required property int index
            width: ListView.view.width
            text: "Row " + (index + 1)
        }
    }
}
