pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import zel.math
import zel.utils
import app.core
import app.components
import app.dialogs

// The "Parameter" page of the parameter properties dialog: where the parameter sits, its own
// settings and those of its GUI data, then its live value as an expression field and as the
// parameter panel's own control. Every editor writes straight into its target. The property
// editors and the panel's delegate are looked up when the page is made (their modules build
// after this one).
ColumnLayout {
    id: page

    required property Parameter parameter
    // Created here rather than left to the display row, so that the GUI-data rows edit the
    // component that exists from the start.
    readonly property ParamGuiData guiData: page.parameter
                                            ? page.parameter.createComponent(Parameter.CID_Gui)
                                            : null
    readonly property bool hw: AccountManager.activeRole?.hardwareConfiguration ?? false
    readonly property bool canEdit: page.hw && page.guiData !== null && !page.guiData.locked

    readonly property Component textEditor: ZelDialogs.getComponent("app.propertyeditor",
                                                                     "PropertyEditText")
    readonly property Component boolEditor: ZelDialogs.getComponent("app.propertyeditor",
                                                                     "PropertyEditBool")
    readonly property Component enumEditor: ZelDialogs.getComponent("app.propertyeditor",
                                                                     "PropertyEditEnum")
    // The colour editor arrives with its own issue; until then the row stays empty.
    readonly property Component colorEditor: {
        const component = ZelQml.component("app.propertyeditor", "PropertyEditColor")
        return component && component.status === Component.Ready ? component : null
    }
    readonly property Component delegateComponent: ZelDialogs.getComponent("app.bottompanel",
                                                                           "ParameterDelegate")

    // One editor row: `editor` over `target`.`property`, enabled while `rule` holds.
    component EditorRow: Loader {
        id: row

        property QtObject target
        property string property
        property string type
        property bool rule
        property Component editor

        Layout.fillWidth: true
        sourceComponent: row.editor
        onLoaded: {
            row.item.target = Qt.binding(() => row.target)
            if (row.type !== "")
                row.item.type = row.type
            row.item.property = row.property
            row.item.enabled = Qt.binding(() => row.rule)
        }
    }

    component Separator: ToolSeparator {
        orientation: Qt.Horizontal
        Layout.fillWidth: true
    }

    component RowLabel: Label {
        wrapMode: Text.Wrap
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
    }

    RowLayout {
        objectName: "addressRow"

        RowLabel {
            text: qsTr("Device/Address")
        }
        Label {
            objectName: "addressLabel"
            text: page.parameter
                  ? ZelQml.objectNamePath(page.parameter) + " (" + page.parameter.handle + ")"
                  : ""
        }
    }
    EditorRow {
        objectName: "nameRow"
        editor: page.textEditor
        target: page.parameter
        property: "name"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "descriptionRow"
        editor: page.textEditor
        target: page.guiData
        property: "description"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "colorRow"
        editor: page.colorEditor
        target: page.guiData
        property: "color"
        rule: AccountManager.activeRole?.editDashboard ?? false
    }
    EditorRow {
        objectName: "lockedRow"
        editor: page.boolEditor
        target: page.guiData
        property: "locked"
        rule: page.hw
    }
    EditorRow {
        objectName: "readOnlyRow"
        editor: page.boolEditor
        target: page.guiData
        property: "readOnly"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "readOnlyInAutoModeRow"
        editor: page.boolEditor
        target: page.guiData
        property: "readOnlyInAutoMode"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "visibleRow"
        editor: page.boolEditor
        target: page.guiData
        property: "visible"
        rule: page.hw
    }
    EditorRow {
        objectName: "debugRow"
        visible: Config.debug
        editor: page.boolEditor
        target: page.parameter
        property: "debug"
        rule: page.hw
    }
    Separator {}
    EditorRow {
        objectName: "typeRow"
        editor: page.enumEditor
        target: page.guiData
        property: "type"
        type: "zel::DataType::Type"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "unitRow"
        editor: page.textEditor
        target: page.guiData
        property: "unit"
        rule: page.canEdit
    }
    Separator {}
    EditorRow {
        objectName: "clampInputRow"
        editor: page.boolEditor
        target: page.guiData
        property: "clampInput"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "clampInputMinRow"
        visible: page.guiData?.clampInput ?? false
        editor: page.textEditor
        target: page.guiData
        property: "clampInputMin"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "clampInputMaxRow"
        visible: page.guiData?.clampInput ?? false
        editor: page.textEditor
        target: page.guiData
        property: "clampInputMax"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "clampToZeroRow"
        visible: page.guiData?.clampInput ?? false
        editor: page.boolEditor
        target: page.guiData
        property: "clampToZero"
        rule: page.canEdit
    }
    Separator {}
    EditorRow {
        objectName: "notationRow"
        editor: page.enumEditor
        target: page.guiData
        property: "notation"
        type: "zel::NumberFormatter::Notation"
        rule: page.canEdit
    }
    EditorRow {
        objectName: "displayDecimalsRow"
        editor: page.textEditor
        target: page.guiData
        property: "displayDecimals"
        rule: page.canEdit
    }
    Separator {}
    EditorRow {
        objectName: "logRow"
        editor: page.boolEditor
        target: page.guiData
        property: "log"
        rule: AccountManager.activeRole?.editPrograms ?? false
    }
    EditorRow {
        objectName: "persistedRow"
        editor: page.boolEditor
        target: page.parameter
        property: "persisted"
        rule: page.canEdit
    }
    Separator {}
    RowLayout {
        objectName: "valueRow"

        RowLabel {
            text: qsTr("Value")
        }
        TextField {
            id: valueField

            objectName: "valueField"
            Layout.preferredWidth: 200
            readOnly: !(displayLoader.item?.writable ?? false)
            text: page.parameter
                  ? ZelMath.format(page.parameter.poll, 8, NumberFormatter.Adaptive) : ""

            // Only what the user typed is written, and only when it evaluates to a value: a
            // typo never clears the parameter.
            function apply() {
                const edited = valueField.text
                            !== ZelMath.format(page.parameter.poll, 8, NumberFormatter.Adaptive)
                if (!valueField.readOnly && edited) {
                    const value = Context.parse(valueField.text)
                    if (value !== undefined)
                        page.parameter.value = value
                }
                page.parameter.pollChanged()
                valueField.focus = false
            }

            Keys.onReturnPressed: valueField.apply()
            Keys.onEnterPressed: valueField.apply()
        }
    }
    RowLayout {
        objectName: "displayRow"

        RowLabel {
            text: qsTr("Display")
        }
        Loader {
            id: displayLoader

            objectName: "displayLoader"
            Layout.preferredWidth: 200
            sourceComponent: page.delegateComponent
            onLoaded: {
                displayLoader.item.layout = 1
                displayLoader.item.acceptOnFocusLoss = false
                displayLoader.item.param = Qt.binding(() => page.parameter)
            }
        }
    }
}
