import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel

// The process-wide debug log, newest message at the bottom, one row per message. While the view
// is not visible it counts what a reader would miss (warningCounter at severityLevel) for its
// host's badge; every change of visibility starts that count afresh. A host that makes its view
// only when first shown keeps a ZelDebugLogCounter of its own instead.
ListView {
    id: view

    property font font
    property bool showCategory: true
    property bool showFile: false
    property bool showFunction: false
    property color textColor: palette.text
    readonly property alias warningCounter: missed.warningCounter
    readonly property alias severityLevel: missed.severityLevel

    model: Zel.debugLog
    verticalLayoutDirection: ListView.BottomToTop
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {}

    ZelDebugLogCounter {
        id: missed
        seen: view.visible
    }

    delegate: Item {
        id: row

        required property int msg_type
        required property real msg_time
        required property string msg_category
        required property string msg_file
        required property int msg_line
        required property string msg_function
        required property string msg_text
        required property string msg_path

        width: ListView.view.width
        height: cells.implicitHeight

        RowLayout {
            id: cells

            width: parent.width
            spacing: 8

            Rectangle {
                objectName: "dot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: ["gray", "orange", "purple", "red", "white"][row.msg_type] ?? "black"
            }
            Text {
                objectName: "time"
                Layout.alignment: Qt.AlignTop
                text: Time.toStringMillis(row.msg_time)
                font: view.font
                color: view.textColor
            }
            Text {
                objectName: "category"
                Layout.alignment: Qt.AlignTop
                visible: view.showCategory && row.msg_category !== "default"
                text: row.msg_category
                textFormat: Text.PlainText
                font: view.font
                color: "green"
            }
            Text {
                objectName: "file"
                Layout.alignment: Qt.AlignTop
                visible: view.showFile && row.msg_file !== ""
                text: {
                    const name = /[^\/\\]+\.[a-z]+$/.exec(row.msg_file)
                    return name ? name[0] + ":" + row.msg_line : ""
                }
                textFormat: Text.PlainText
                font: view.font
                color: view.textColor
            }
            Text {
                objectName: "function"
                Layout.alignment: Qt.AlignTop
                visible: view.showFunction && row.msg_function !== ""
                text: {
                    const name = /((\w+::)?\w+)\(/.exec(row.msg_function)
                    return name ? name[1] : row.msg_function
                }
                textFormat: Text.PlainText
                font: view.font
                color: "blue"
            }
            Text {
                objectName: "message"
                Layout.fillWidth: true
                text: row.msg_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: view.font
                color: Qt.darker(view.textColor)
            }
            // A saved file: the way to it, for whoever wants to open or send it.
            Text {
                objectName: "openFolder"
                Layout.alignment: Qt.AlignTop
                visible: row.msg_path !== ""
                text: "<a href=\"folder\">" + qsTr("Open folder") + "</a>"
                textFormat: Text.StyledText
                font: view.font
                linkColor: view.palette.link
                onLinkActivated: File.openFolderAndSelect(row.msg_path)

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
