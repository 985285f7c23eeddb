import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.core
import app.core

// The project's units: definitions, display conversions and number formats, one entry per line,
// sharing the page's height. "Print Definitions" writes the resolved tables to the log; "Reset to
// Defaults" restores the built-in definitions and empties the other two at once.
ColumnLayout {
    SettingsTextArea {
        objectName: "unitDefinitions"
        Layout.fillWidth: true
        Layout.fillHeight: true
        target: Units
        property: "unitDefinitions"
        label: qsTr("Unit definitions")
        toolTip: qsTr("One unit per line: name = expression of units defined before it, e.g. \"bar = 100000 Pa\".")
    }

    SettingsTextArea {
        objectName: "displayUnitMap"
        Layout.fillWidth: true
        Layout.fillHeight: true
        target: Units
        property: "displayUnitMap"
        label: qsTr("Unit conversions")
        toolTip: qsTr("One conversion per line: raw unit : display unit of the same dimension, e.g. \"K : degC\".")
    }

    SettingsTextArea {
        objectName: "numberFormat"
        Layout.fillWidth: true
        Layout.fillHeight: true
        target: Units
        property: "numberFormat"
        label: qsTr("Number format and rounding")
        toolTip: qsTr("One format per line: unit : precision and notation (F fixed, E exponent, G general, R rounded, Z), e.g. \"bar : 3F\".")
    }

    RowLayout {
        Button {
            objectName: "printDefinitions"
            text: qsTr("Print Definitions")
            onClicked: Units.dump()
        }

        Button {
            objectName: "resetDefaults"
            text: qsTr("Reset to Defaults")
            onClicked: {
                Units.clear()
                ProjectManager.setShouldSave()
            }
        }
    }
}
