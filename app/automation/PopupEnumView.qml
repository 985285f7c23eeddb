import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components

// A popup answer chosen from a list: the entries' "value" texts are shown, their "key" is the
// answer; the entry whose key is the current value is chosen first.
RowLayout {
    id: row

    required property QtObject dialog
    required property var popupEntry

    readonly property string key: String(row.popupEntry.key ?? "")
    readonly property var entries: Array.isArray(row.popupEntry.enum)
                                   ? row.popupEntry.enum.filter(e => e && typeof e === "object")
                                   : []
    readonly property alias comboBox: comboBox

    spacing: 5

    Label {
        Layout.fillWidth: true
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
        text: String(row.popupEntry.label ?? "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    ComboBox {
        id: comboBox

        objectName: "enumBox"
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        focus: true
        model: row.entries.map(e => ({ text: String(e.value ?? ""), key: e.key }))
        textRole: "text"
        valueRole: "key"
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: comboBox.width
            highlighted: comboBox.highlightedIndex === index
            contentItem: Text {
                text: modelData.text
                textFormat: Text.PlainText
                color: palette.text
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        contentItem: Text {
            leftPadding: 6
            text: comboBox.displayText
            textFormat: Text.PlainText
            color: comboBox.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        Component.onCompleted: {
            const value = row.popupEntry.value
            comboBox.currentIndex = row.entries.findIndex(e => e.key === value)
        }
    }

    Connections {
        target: row.dialog

        function onCollectData(results) {
            if (comboBox.currentIndex >= 0)
                results[row.key] = row.entries[comboBox.currentIndex].key
        }
    }
}
