import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.propertyeditor
import app.flowsheet

// The side panel of a focused symbol in Edit mode (text boxes have their own): its kind's own
// settings, name and label, variant, size, orientation, drawing order, and its parameters or,
// for a nested sheet, its page. Every control writes at once; there is no apply step.
ElementPopup {
    id: popup

    readonly property ComponentSettings symComponent: popup.goalItem ? popup.goalItem.component
                                                                     : null

    scrollName: "symbolPopupScroll"

    Loader {
        id: customEditors

        objectName: "customEditors"
        readonly property CustomComponent cusComponent:
            popup.symComponent instanceof CustomComponent ? popup.symComponent : null

        Layout.fillWidth: true
        active: customEditors.cusComponent !== null
        visible: customEditors.active
        sourceComponent: ColumnLayout {
            PropertyEditObjectRef {
                objectName: "customSourceEditor"
                target: customEditors.cusComponent
                property: "source"
            }

            PropertyEditText {
                objectName: "customWidthEditor"
                target: customEditors.cusComponent
                property: "width"
                preferredContentWidth: 60
            }

            PropertyEditText {
                objectName: "customHeightEditor"
                target: customEditors.cusComponent
                property: "height"
                preferredContentWidth: 60
            }
        }
    }

    LabelSettings {
        Layout.fillWidth: true
        goalItem: popup.goalItem
    }

    ColumnLayout {
        objectName: "variantGroup"
        visible: popup.goalItem ? popup.goalItem.variants.length > 0 : false

        Text {
            text: qsTr("Variant")
            font.bold: true
            color: popup.palette.windowText
        }

        // Starts on the symbol's variant; does not follow changes made elsewhere.
        ComboBox {
            id: variantCombo

            objectName: "variantCombo"
            Layout.fillWidth: true
            model: popup.goalItem ? popup.goalItem.variants : []
            Component.onCompleted: variantCombo.currentIndex = popup.goalItem
                ? popup.goalItem.variants.indexOf(popup.goalItem.currentVariant) : -1
            onActivated: index => {
                if (popup.goalItem)
                    popup.goalItem.currentVariant = popup.goalItem.variants[index]
            }
        }
    }

    ColumnLayout {
        id: sensorGroup

        objectName: "sensorTypeGroup"
        readonly property Sensor sensor: popup.symComponent instanceof Sensor
                                         ? popup.symComponent : null

        visible: sensorGroup.sensor !== null && popup.goalItem.currentVariant === "Other"

        Label {
            text: qsTr("Sensor Type")
        }

        TextField {
            objectName: "sensorTypeField"
            Layout.fillWidth: true
            selectByMouse: true
            text: sensorGroup.sensor ? sensorGroup.sensor.sensorType ?? "" : ""
            onEditingFinished: {
                if (!sensorGroup.sensor)
                    return
                sensorGroup.sensor.sensorType = text
                ProjectManager.setShouldSave()
            }
        }
    }

    ColumnLayout {
        objectName: "nestedSheetGroup"
        visible: popup.symComponent instanceof Sink || popup.symComponent instanceof Source

        Text {
            text: qsTr("Nested sheet")
            font.bold: true
            color: popup.palette.windowText
        }

        CheckBox {
            objectName: "includeInNestedSheetCheck"
            text: qsTr("Include in Nested sheet")
            checked: popup.goalItem ? popup.goalItem.includeInNestedSheet : false
            onToggled: {
                if (!popup.goalItem)
                    return
                popup.goalItem.includeInNestedSheet = checked
                ProjectManager.setShouldSave()
            }
        }
    }

    TransformSettings {
        Layout.fillWidth: true
        goalItem: popup.goalItem
    }

    ZOrderSettings {
        target: popup.goalItem
    }

    Loader {
        objectName: "bindingLoader"
        Layout.fillWidth: true
        sourceComponent: popup.goalItem && popup.goalItem.sheet ? sheetSelection
                                                                : parameterSettings
    }

    Item {
        Layout.fillHeight: true
    }

    ElementDeleteButton {
        goalItem: popup.goalItem
    }

    Component {
        id: sheetSelection

        SheetSelection {
            goalItem: popup.goalItem
        }
    }

    Component {
        id: parameterSettings

        ParameterSettings {
            goalItem: popup.goalItem
        }
    }
}
