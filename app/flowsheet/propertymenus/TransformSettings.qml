import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.flowsheet

// A symbol's scale in per cent and its orientation in quarter turns. The symbol records each
// change; neither marks the project itself.
ColumnLayout {
    id: settings

    required property Symbol goalItem

    Label {
        text: qsTr("Change size:")
        font.bold: true
    }

    RowLayout {
        Label {
            text: qsTr("Scale:")
        }

        // A stored scale outside the range shows at its nearest end and stays stored as it is
        // until the user changes the value.
        SpinBox {
            objectName: "scaleSpinBox"
            from: 50
            to: 1000
            stepSize: 5
            editable: true
            value: settings.goalItem ? Math.round(settings.goalItem.clearScale * 100) : 100
            onValueModified: {
                if (settings.goalItem)
                    settings.goalItem.clearScale = value / 100
            }
        }
    }

    Label {
        text: qsTr("Orientation:")
        font.bold: true
    }

    // Entry N stands for a turn of N quarters; an unknown turn shows no entry.
    ComboBox {
        objectName: "orientationCombo"
        Layout.fillWidth: true
        textRole: "text"
        model: [
            { text: qsTr("0 degrees") },
            { text: qsTr("90 degrees") },
            { text: qsTr("180 degrees") },
            { text: qsTr("270 degrees") },
        ]
        currentIndex: settings.goalItem ? settings.goalItem.rotation : -1
        onActivated: index => {
            if (settings.goalItem)
                settings.goalItem.rotation = Angles.Angle_0 + index
        }
    }
}
