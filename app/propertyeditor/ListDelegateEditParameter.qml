import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs
import app.icons
import zel.core
import zel.utils

// One parameter in one row: its name, its value, unit and description, its expression binding
// and filter chain, and whether it is shown, read-only or locked. Locking leaves only the
// properties, the value and the lock itself usable. In a list the row removes its item; outside
// one it resets the parameter and hands it back to `parentDelegate` (the device's parameter
// list). The value control belongs to the bottom panel, which comes after this module: it is
// made by module and type name.
ListDelegateEditBase {
    id: delegate

    property Parameter parameter: delegate.modelObject instanceof Parameter ? delegate.modelObject
                                                                            : null
    // The caption: the parameter's own object name (a device's key) unless the user of the row
    // sets another one.
    objectName: delegate.parameter?.objectName ?? ""
    // Showing a parameter gives it its display component.
    readonly property ParamGuiData guiData: delegate.parameter
                                            ? delegate.parameter.createComponent(Parameter.CID_Gui)
                                            : null
    property var parentDelegate
    readonly property bool locked: !!delegate.guiData && delegate.guiData.locked
    readonly property bool hasBinding: delegate.componentValid(Parameter.CID_Binding)
    readonly property bool hasFilterChain: delegate.componentValid(Parameter.CID_FilterChain)
    readonly property alias valueControl: valueHolder.control

    dragActive: grip.dragActive

    // `componentCount` first, so that whatever depends on a component follows its creation.
    function componentRef(componentId) {
        if (!delegate.parameter || delegate.parameter.componentCount === 0)
            return null
        return delegate.parameter.getComponent(componentId)
    }

    function componentValid(componentId) {
        return delegate.componentRef(componentId) !== null
    }

    function showProperties(componentId) {
        if (!delegate.parameter)
            return null
        return ZelDialogs.showParameterPropertiesDialog(delegate.Window.window ?? delegate,
                                                        delegate.parameter, componentId)
    }

    function toggleBinding() {
        if (!delegate.parameter)
            return null
        if (delegate.hasBinding)
            return delegate.showProperties(Parameter.CID_Binding)
        // The editor appears with the binding and takes the focus as it completes, in this
        // same event.
        delegate.parameter.createComponent(Parameter.CID_Binding)
        return null
    }

    function askRemoval() {
        if (!delegate.parameter)
            return null
        return delegate.askToRemove(qsTr("Are you sure you want to remove this Parameter?"),
                                    () => delegate.parameter,
                                    parameter => {
            parameter.reset()
            if (delegate.parentDelegate)
                delegate.parentDelegate.destroyParameter(parameter)
        })
    }

    // The row is a layout of its own, not one nested in the column: a nested layout whose size
    // stays is not laid out again when a child changes, and the value control arrives after the
    // row was first laid out (the unit field and the buttons would stay over the value).
    Item {
        objectName: "parameterRow"
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Layout.fillWidth: true

        RowLayout {
            id: row

            width: parent.width
            spacing: 4

            ListDelegateGrip {
                id: grip

                objectName: "parameterGrip"
                row: delegate
            }

            Label {
                objectName: "parameterIcon"
                text: MaterialSymbols.trending_up
                font.family: MaterialSymbols.fontFamily
                font.pixelSize: 20
            }

            Label {
                objectName: "parameterCaption"
                visible: delegate.objectName !== ""
                text: delegate.objectName
                textFormat: Text.PlainText
                // Two lines within the column's width: "Setpoint Parameter" reads whole.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.preferredWidth: 100
            }

            TextField {
                id: nameField

                objectName: "parameterName"
                placeholderText: qsTr("Name")
                text: delegate.parameter?.name ?? ""
                readOnly: delegate.locked
                Layout.preferredWidth: 150
                // A name longer than the field shows its start, not the end where setting the text
                // leaves the cursor.
                onTextChanged: if (!activeFocus) cursorPosition = 0
                onActiveFocusChanged: if (!activeFocus) cursorPosition = 0
                onEditingFinished: {
                    if (!delegate.parameter)
                        return
                    delegate.parameter.name = text
                    // The parameter may have cleaned the name into one it already held.
                    text = Qt.binding(() => delegate.parameter?.name ?? "")
                    ProjectManager.setShouldSave()
                }
            }

            LoadedControlHolder {
                id: valueHolder

                objectName: "parameterValue"
                module: "app.bottompanel"
                typeName: "ParameterDelegate"
                valueProperty: "param"
                value: delegate.parameter
                properties: ({ layout: 1, acceptOnFocusLoss: true })
            }

            TextField {
                id: unitField

                objectName: "parameterUnit"
                placeholderText: qsTr("Unit")
                text: delegate.guiData?.unit ?? ""
                readOnly: delegate.locked
                Layout.preferredWidth: 80
                onEditingFinished: {
                    if (!delegate.guiData)
                        return
                    delegate.guiData.unit = text
                    text = Qt.binding(() => delegate.guiData?.unit ?? "")
                    ProjectManager.setShouldSave()
                }
            }

            IconFlatButton {
                objectName: "parameterProperties"
                hoverEnabled: true
                text: MaterialSymbols.settings
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show parameter properties")
                onClicked: delegate.showProperties()
            }

            IconFlatButton {
                objectName: "parameterBinding"
                hoverEnabled: true
                text: MaterialSymbols.calculate
                enabled: !delegate.locked
                checkable: false
                checked: delegate.hasBinding
                highlighted: delegate.hasBinding
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Enable binding expression. Click again to show its properties or disable the binding.")
                onClicked: delegate.toggleBinding()
            }

            // The arrow points from the expression to the value it drives.
            Label {
                objectName: "parameterExpressionArrow"
                visible: delegate.hasBinding
                text: "←"
            }

            FocusScope {
                objectName: "parameterExpressionScope"
                visible: delegate.hasBinding
                implicitWidth: expressionLoader.implicitWidth
                implicitHeight: expressionLoader.implicitHeight
                Layout.fillWidth: delegate.hasBinding
                Layout.preferredWidth: implicitWidth

                Loader {
                    id: expressionLoader

                    anchors.fill: parent
                    focus: true
                    active: delegate.hasBinding
                    sourceComponent: PropertyEditExpression {
                        objectName: "parameterExpression"
                        target: delegate.componentRef(Parameter.CID_Binding)
                        property: "expression"
                        editable: !delegate.locked
                    }
                }
            }

            IconFlatButton {
                objectName: "parameterFilter"
                hoverEnabled: true
                text: MaterialSymbols.filter_list
                enabled: !delegate.locked
                checkable: false
                checked: delegate.hasFilterChain
                highlighted: delegate.hasFilterChain
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Enable and show scale and filter properties")
                onClicked: delegate.showProperties(Parameter.CID_FilterChain)
            }

            PropertyEditText {
                objectName: "parameterDescription"
                target: delegate.guiData
                property: "description"
                inlineDescription: true
                editable: !delegate.locked
                Layout.fillWidth: !delegate.hasBinding
            }

            IconFlatButton {
                id: visibleToggle

                objectName: "parameterVisible"
                readonly property bool on: !!delegate.guiData && delegate.guiData.visible
                text: on ? MaterialSymbols.visibility : MaterialSymbols.visibility_off
                enabled: !delegate.locked
                checkable: true
                checked: on
                palette.buttonText: !enabled ? delegate.palette.disabled.buttonText
                                             : on ? delegate.palette.highlight
                                                  : delegate.palette.buttonText
                onToggled: {
                    if (!delegate.guiData) {
                        checked = Qt.binding(() => visibleToggle.on)
                        return
                    }
                    delegate.guiData.visible = checked
                    checked = Qt.binding(() => visibleToggle.on)
                    Context.paramMapInvalidate(delegate.parameter)
                    ProjectManager.setShouldSave()
                }
            }

            IconFlatButton {
                id: readOnlyToggle

                objectName: "parameterReadOnly"
                readonly property bool on: !!delegate.guiData && delegate.guiData.readOnly
                text: on ? MaterialSymbols.edit_off : MaterialSymbols.edit
                enabled: !delegate.locked && delegate.parameter?.writable === true
                checkable: true
                checked: on
                onToggled: {
                    if (delegate.guiData) {
                        delegate.guiData.readOnly = checked
                        ProjectManager.setShouldSave()
                    }
                    checked = Qt.binding(() => readOnlyToggle.on)
                }
            }

            IconFlatButton {
                id: lockToggle

                objectName: "parameterLock"
                text: delegate.locked ? MaterialSymbols.lock : MaterialSymbols.lock_open
                enabled: AccountManager.activeRole.hardwareConfiguration
                checkable: true
                checked: delegate.locked
                onToggled: {
                    if (delegate.guiData) {
                        delegate.guiData.locked = checked
                        ProjectManager.setShouldSave()
                    }
                    checked = Qt.binding(() => delegate.locked)
                }
            }

            IconFlatButton {
                objectName: "parameterRemove"
                text: MaterialSymbols.close_small
                enabled: !delegate.locked
                onClicked: delegate.askRemoval()
            }

            ListDelegateMenuButton {
                objectName: "parameterMenuButton"
                loaderName: "parameterMenuLoader"
                menuTarget: delegate.parameter
                pixelSize: 20
                enabled: !delegate.locked && AccountManager.activeRole.hardwareConfiguration
            }
        }
    }
}
