pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import app.core
import app.components
import app.dialogs

// Where an engineer configures one parameter: its own settings on the first page, then one
// page per optional component (binding, filter chain, timer, history, enumeration) with a
// switch that attaches or removes it and the property editor over it. Every change applies at
// once; the dialog closes by itself when its parameter goes away.
SettingsDialogBase {
    id: dialog

    required property Parameter parameter
    required property int initialComponentId
    // The main page's: the page makes the GUI data when the parameter has none, and the
    // dialog's rule must see that component, not the absence it would find on its own.
    readonly property ParamGuiData guiData: content.guiData
    readonly property bool canEdit: (AccountManager.activeRole?.hardwareConfiguration ?? false)
                                    && dialog.guiData !== null && !dialog.guiData.locked

    title: qsTr("%1 Properties").arg(dialog.parameter ? dialog.parameter.name : "")
    tabModel: [qsTr("Parameter"), qsTr("Binding"), qsTr("Filters"), qsTr("Timer"),
        qsTr("History"), qsTr("Enumeration")]
    focus: true
    AlignmentGroup.mode: AlignmentGroup.Grouped

    onParameterChanged: {
        if (!dialog.parameter)
            dialog.close()
    }

    Component.onCompleted: {
        if (dialog.initialComponentId === Parameter.CID_FilterChain)
            dialog.currentIndex = 2
        else if (dialog.initialComponentId === Parameter.CID_Binding)
            dialog.currentIndex = 1
        else
            return
        // Only a user who may configure the parameter gets a component from opening it.
        if (dialog.canEdit)
            dialog.parameter.createComponent(dialog.initialComponentId)
    }

    FlickableWithScrollBars {
        id: mainScroll

        objectName: "mainPageScroll"
        clip: true
        contentWidth: content.width
        contentHeight: content.height
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        ParameterPropertiesMainPage {
            id: content

            objectName: "parameterPropertiesMainPage"
            parameter: dialog.parameter
            width: mainScroll.width
        }
    }

    Repeater {
        model: [Parameter.CID_Binding, Parameter.CID_FilterChain, Parameter.CID_Timer,
            Parameter.CID_History, Parameter.CID_Enum]

        FlickableWithScrollBars {
            id: componentPage

            required property int modelData
            required property int index
            readonly property int cId: componentPage.modelData
            readonly property QtObject comp: dialog.parameter
                                             && dialog.parameter.componentCount !== 0
                                             ? dialog.parameter.getComponent(componentPage.cId)
                                             : null

            objectName: "componentPage" + componentPage.cId
            clip: true
            contentWidth: column.width
            contentHeight: column.height
            implicitWidth: column.implicitWidth
            implicitHeight: column.implicitHeight

            ColumnLayout {
                id: column

                width: componentPage.width

                Switch {
                    objectName: "componentSwitch"
                    text: [qsTr("Binding"), qsTr("Filters"), qsTr("Timer"), qsTr("History"),
                        qsTr("Enumeration")][componentPage.index]
                    font.bold: true
                    Layout.alignment: Qt.AlignTop
                    checked: componentPage.comp !== null
                    enabled: dialog.canEdit
                    onToggled: {
                        if (checked)
                            dialog.parameter.createComponent(componentPage.cId)
                        else
                            dialog.parameter.destroyComponent(componentPage.cId)
                        // The component decides: the switch shows whether there is one.
                        checked = Qt.binding(() => componentPage.comp !== null)
                    }
                }
                Loader {
                    objectName: "componentEditor"
                    Layout.fillWidth: true
                    active: componentPage.comp !== null
                    visible: active
                    // The editor's target is required: it goes in with the creation.
                    Component.onCompleted: {
                        const url = ZelDialogs.typeUrl("app.propertyeditor", "PropertyEditor")
                        if (url !== "")
                            setSource(url, {
                                target: Qt.binding(() => componentPage.comp),
                                enabled: Qt.binding(() => dialog.canEdit)
                            })
                    }
                }
            }
        }
    }
}
