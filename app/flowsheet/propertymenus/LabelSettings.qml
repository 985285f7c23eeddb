import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.flowsheet

// A symbol's name and what its label box shows. Each edit marks the project, the name also
// when it was left as it was; the symbol records the changes.
ColumnLayout {
    id: settings

    required property Symbol goalItem
    readonly property SymbolLabel label: settings.goalItem ? settings.goalItem.label : null
    readonly property bool textBox: settings.goalItem ? settings.goalItem.textBox : false

    // Writes `value` to the label's `property` and marks the project.
    function writeLabel(property, value) {
        if (!settings.label)
            return
        settings.label[property] = value
        ProjectManager.setShouldSave()
    }

    RowLayout {
        Label {
            text: qsTr("Name")
        }

        TextField {
            objectName: "nameField"
            Layout.fillWidth: true
            selectByMouse: true
            // A nested-sheet symbol is named after its page by the sheet selection.
            readOnly: settings.goalItem ? settings.goalItem.sheet : true
            text: settings.goalItem ? settings.goalItem.componentName : ""
            onEditingFinished: {
                // Read-only: a write would cut the name off its page.
                if (readOnly || !settings.goalItem)
                    return
                settings.goalItem.componentName = text
                ProjectManager.setShouldSave()
            }
        }
    }

    Label {
        text: qsTr("Symbol label")
        font.bold: true
    }

    CheckBox {
        objectName: "labelVisibleCheck"
        visible: !settings.textBox
        text: qsTr("Visible")
        checked: settings.label ? settings.label.visible : false
        onToggled: settings.writeLabel("visible", checked)
    }

    CheckBox {
        objectName: "labelParametersCheck"
        text: qsTr("Parameters")
        checked: settings.label ? settings.label.paramVisible : false
        onToggled: settings.writeLabel("paramVisible", checked)
    }

    CheckBox {
        objectName: "labelShowLabelsCheck"
        text: qsTr("Show Labels")
        checked: settings.label ? settings.label.showLabels : false
        onToggled: settings.writeLabel("showLabels", checked)
    }

    CheckBox {
        objectName: "labelShowDescriptionsCheck"
        text: qsTr("Show Descriptions")
        checked: settings.label ? settings.label.showDescriptions : false
        onToggled: settings.writeLabel("showDescriptions", checked)
    }

    RowLayout {
        objectName: "labelLocationRow"
        visible: !settings.textBox

        Label {
            text: qsTr("Location:")
        }

        // Entry N stands for position N.
        ComboBox {
            objectName: "labelLocationCombo"
            Layout.fillWidth: true
            textRole: "text"
            model: [
                { text: qsTr("Bottom") },
                { text: qsTr("Right") },
                { text: qsTr("Top") },
                { text: qsTr("Left") },
                { text: qsTr("Custom") },
            ]
            currentIndex: settings.label ? settings.label.position : -1
            onActivated: index => settings.writeLabel("position", index)
        }
    }
}
