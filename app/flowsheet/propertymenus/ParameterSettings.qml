pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.dialogs
import app.propertyeditor
import app.flowsheet
import doc.help
import zel.core

// Binds a symbol to process parameters: its control parameter and how its value is read
// (preview state, inversion, threshold) where the kind has one, and the additional parameters
// its label shows. Every control writes the symbol at once; the symbol records the change.
ColumnLayout {
    id: settings

    required property Symbol goalItem
    readonly property bool controlRows: settings.goalItem ? settings.goalItem.needsControlParameter
                                                          : false
    readonly property bool thresholdRows: settings.controlRows
                                          && !settings.goalItem.multipleStates

    // Names come from projects: a button shows them as plain text.
    component NameButton: Button {
        id: nameButton

        contentItem: Text {
            text: nameButton.text
            textFormat: Text.PlainText
            font: nameButton.font
            color: nameButton.palette.buttonText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    function entryText(entry) {
        if (!entry)
            return qsTr("None")
        return entry.name ? String(entry.name) : String(entry.objectName ?? "")
    }

    Label {
        objectName: "controlParameterTitle"
        visible: settings.controlRows
        text: qsTr("Control Parameter")
        font.bold: true
        font.pixelSize: 12
    }

    PropertyEditObjectRef {
        objectName: "controlParameterEditor"
        visible: settings.controlRows
        target: settings.goalItem
        property: "controlParameter"
        hints: Object.assign({}, ClassDescriptions.propertyHintsFor(settings.goalItem,
                                                                    "controlParameter", ""),
                             { "desc": qsTr("Parameter") })
    }

    CheckBox {
        objectName: "enableOnPreviewCheck"
        visible: settings.controlRows
        text: qsTr("Turn on in preview mode")
        checked: settings.goalItem ? settings.goalItem.enableOnPreview : false
        onToggled: {
            if (settings.goalItem)
                settings.goalItem.enableOnPreview = checked
        }
    }

    CheckBox {
        id: invertCheck

        objectName: "invertControlCheck"
        visible: settings.thresholdRows
        text: qsTr("Invert control")
        checked: settings.goalItem ? settings.goalItem.invertControl : false
        hoverEnabled: true
        ToolTip.visible: invertCheck.hovered
        ToolTip.text: qsTr("Normally, the device is 'open' if the control parameter is <i>above</i> the threshold.<br>")
                      + qsTr("Enabling 'invert control' changes it to 'open' the device if it is <i>below</i> the threshold.")
        onToggled: {
            if (!settings.goalItem)
                return
            settings.goalItem.invertControl = checked
            ProjectManager.setShouldSave()
        }
    }

    Row {
        objectName: "thresholdRow"
        visible: settings.thresholdRows
        spacing: 10

        Label {
            id: thresholdLabel

            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Threshold")
        }

        TextField {
            id: thresholdField

            objectName: "thresholdField"
            // The shown value is read again after an input the field refuses.
            property int readCounter: 0

            width: Math.max(40, settings.width - thresholdLabel.width - 10)

            selectByMouse: true
            text: {
                void thresholdField.readCounter
                return settings.goalItem ? String(settings.goalItem.threshold) : ""
            }
            hoverEnabled: true
            ToolTip.visible: thresholdField.hovered
            ToolTip.text: qsTr("The value of the control parameter needs to be above the threshold to 'open' the device,\n")
                          + qsTr("or if inverted control is enabled, below the threshold. For these purposes, ON is 1 and OFF is 0.")

            // A threshold that is no finite number could not be saved and would keep the
            // symbol closed: such text is refused. Empty text is 0, as Number() reads it.
            onEditingFinished: {
                if (!settings.goalItem)
                    return
                const number = Number(thresholdField.text)
                if (!Number.isFinite(number)) {
                    console.warn("Input is not a number:", thresholdField.text)
                } else {
                    settings.goalItem.threshold = number
                    ProjectManager.setShouldSave()
                }
                thresholdField.readCounter++
            }
        }
    }

    Label {
        objectName: "additionalParametersTitle"
        text: qsTr("Additional Parameters")
        font.bold: true
        font.pixelSize: 12
    }

    Repeater {
        id: repeater

        objectName: "additionalParameters"
        model: settings.goalItem ? settings.goalItem.additionalParameters.model : null

        // Chooses the parameter of entry `index`: a choice replaces the entry, a cleared
        // selection removes it; a cancel changes nothing.
        function openDialog(index, item) {
            return ZelDialogs.selectObjectRef(repeater, item, Context.namedParameters,
                                              qsTr("Parameter"), dialog => {
                const symbol = settings.goalItem
                if (!symbol)
                    return
                const object = dialog.selectedObject ?? null
                if (object)
                    symbol.additionalParameters.set(index, object)
                else
                    symbol.additionalParameters.remove(index)
                ProjectManager.setShouldSave()
            })
        }

        NameButton {
            required property int index
            required property QtObject modelData

            objectName: "additionalParameterButton"
            Layout.alignment: Qt.AlignHCenter
            text: settings.entryText(modelData)
            onClicked: repeater.openDialog(index, modelData)
        }
    }

    RoundButton {
        objectName: "addParameterButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 30
        Layout.preferredHeight: 30
        text: "+"
        onClicked: {
            const list = settings.goalItem ? settings.goalItem.additionalParameters : null
            if (!list)
                return
            list.append(null)
            repeater.openDialog(list.length - 1, null)
        }
    }
}
