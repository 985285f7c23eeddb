pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.automation

// The button that names what a program does (a trigger's action): nothing without a program,
// "No Action..." for an empty one, the command of a single statement, or the number of
// statements. A click opens a popup that lists the program's statements for reading.
Button {
    id: button

    required property Program program
    readonly property var sequence: button.program?.sequence ?? null
    readonly property int statementCount: button.sequence?.length ?? 0
    readonly property alias popup: popup

    objectName: "programEditorButton"
    text: {
        if (!button.program)
            return ""
        const count = button.statementCount
        if (count === 0)
            return qsTr("No Action...")
        if (count === 1)
            return qsTr("%1...").arg(button.sequence.get(0)?.command ?? "")
        return qsTr("%1 Commands...").arg(count)
    }
    onClicked: {
        if (button.program)
            popup.open()
    }

    Popup {
        id: popup

        objectName: "programEditorPopup"
        y: button.height
        padding: 8

        contentItem: ColumnLayout {
            Label {
                text: button.program?.name ?? ""
                textFormat: Text.PlainText
                font.bold: true
            }

            Repeater {
                model: popup.opened ? button.statementCount : 0

                Label {
                    required property int index

                    objectName: "programEditorStatement"
                    text: button.sequence?.get(index)?.command ?? ""
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
