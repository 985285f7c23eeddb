import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.flowsheet

// The side panel of a focused text box in Edit mode: its name, label switches and additional
// parameters, and its removal. Scrolls when the parameters outgrow it.
Control {
    id: popup

    required property Symbol goalItem

    padding: 10
    background: ToolboxBackground {}

    contentItem: ScrollView {
        id: scroll

        objectName: "textBoxPopupScroll"
        contentWidth: scroll.availableWidth
        contentHeight: column.height

        ColumnLayout {
            id: column

            width: scroll.availableWidth
            height: Math.max(column.implicitHeight, scroll.availableHeight)

            LabelSettings {
                Layout.fillWidth: true
                goalItem: popup.goalItem
            }

            ParameterSettings {
                Layout.fillWidth: true
                goalItem: popup.goalItem
            }

            // Keeps the button clear of the last entry when scrolled to the end.
            Rectangle {
                objectName: "deleteGap"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                color: popup.palette.window
            }

            Item {
                Layout.fillHeight: true
            }

            Button {
                objectName: "deleteButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Delete")
                palette.button: "red"
                onClicked: {
                    const page = popup.goalItem ? popup.goalItem.sheetSpace : null
                    if (page)
                        page.removeElement(popup.goalItem)
                }
            }
        }
    }
}
