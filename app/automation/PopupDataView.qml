import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components

// A value shown to the operator, not edited; it answers its text only where the program takes
// the shown value as the default answer ("valueIsDefault").
RowLayout {
    id: row

    required property QtObject dialog
    required property var popupEntry

    readonly property string key: String(row.popupEntry.key ?? "")
    readonly property string display: String(row.popupEntry.display ?? "")

    spacing: 5

    Label {
        Layout.fillWidth: true
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
        text: String(row.popupEntry.label ?? "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    Label {
        objectName: "dataText"
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        text: row.display + " " + String(row.popupEntry.unit ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
    }

    Connections {
        target: row.dialog

        function onCollectData(results) {
            if (row.popupEntry.valueIsDefault === true)
                results[row.key] = row.display
        }
    }
}
