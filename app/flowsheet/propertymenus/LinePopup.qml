import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.propertyeditor
import app.flowsheet

// The side panel of a focused line in Edit mode: width, dotted style, colour, drawing order and
// removal. The line records every change; only the colour marks the project itself.
ElementPopup {
    id: popup

    scrollName: "linePopupScroll"

    ColumnLayout {
        Text {
            text: qsTr("Style")
            textFormat: Text.PlainText
            font.bold: true
            color: popup.palette.windowText
        }

        RowLayout {
            Label {
                text: qsTr("Line width")
            }

            // Whole numbers from 1: anything else never finishes the edit.
            TextField {
                objectName: "lineWidthField"
                Layout.fillWidth: true
                selectByMouse: true
                text: popup.goalItem ? popup.goalItem.lineWidth : ""
                validator: IntValidator {
                    bottom: 1
                }
                onEditingFinished: {
                    const width = parseInt(text, 10)
                    if (popup.goalItem && width !== popup.goalItem.lineWidth)
                        popup.goalItem.lineWidth = width
                }
            }
        }

        // Checked for a dashed line only: a dotted pattern read from a file shows unchecked
        // and becomes dashed on a click.
        CheckBox {
            objectName: "dottedCheck"
            text: qsTr("Dotted line")
            checked: popup.goalItem ? popup.goalItem.strokeStylePattern === Qt.DashLine : false
            onClicked: {
                if (!popup.goalItem)
                    return
                popup.goalItem.strokeStylePattern =
                    popup.goalItem.strokeStylePattern === Qt.DashLine ? Qt.SolidLine
                                                                      : Qt.DashLine
            }
        }
    }

    PropertyEditColor {
        objectName: "activeColorEditor"
        target: popup.goalItem
        property: "activeColor"
    }

    ZOrderSettings {
        target: popup.goalItem
    }

    Item {
        Layout.fillHeight: true
    }

    ElementDeleteButton {
        goalItem: popup.goalItem
    }
}
