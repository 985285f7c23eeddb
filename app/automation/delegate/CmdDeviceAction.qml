import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation
import zel.serialize

// Calls one script method of a named device with an expression per parameter, and stores what
// it returns. The arguments of a method chosen earlier stay stored; only the current method's
// are shown, and the area exists only while that method takes arguments or returns a value.
StatementBase {
    id: cmdDevice

    property var parms: cmdDevice.statement ? cmdDevice.statement.parameters : null
    // Read through the registry's maps for their change notifications; a name such a map
    // cannot hold ("keys", "destroyed") is found by the registry's own lookup.
    readonly property var selectedDevice: {
        const name = cmdDevice.parms ? cmdDevice.parms.device : undefined
        if (typeof name !== "string" || name === "")
            return null
        const category = NameRegistry.map["zel::DeviceBase"]
        if (!category)
            return null
        const held = category.map[name]
        if (held && typeof held === "object")
            return held
        return NameRegistry.lookup("zel::DeviceBase", name)
    }
    readonly property var methodList: cmdDevice.selectedDevice
                                      ? Programs.scriptMethodsFor(cmdDevice.selectedDevice) : []
    readonly property var selectedMethod: {
        const action = cmdDevice.parms ? cmdDevice.parms.action : undefined
        for (const method of cmdDevice.methodList) {
            if (method.name === action)
                return method
        }
        return undefined
    }
    readonly property bool hasReturnValue: !!cmdDevice.selectedMethod
                                           && cmdDevice.selectedMethod.returnType !== "void"
    readonly property bool hasArguments: !!cmdDevice.selectedMethod
                                         && cmdDevice.selectedMethod.parameterNames.length > 0

    StatementRectangle {
        id: inner

        objectName: "inner"
        statementBase: cmdDevice

        ColumnLayout {
            spacing: 0

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.repeat
                }
                Label {
                    text: "DEVICE"
                }
                ObjectNameSelector {
                    objectName: "deviceField"
                    target: cmdDevice.parms
                    property: "device"
                    type: "zel::DeviceBase"
                    placeholderText: "Device"
                }
                Label {
                    text: "ACTION"
                }
                ComboBox {
                    id: actionBox

                    objectName: "actionBox"
                    model: cmdDevice.methodList.map(method => method.name)
                    currentIndex: actionBox.storedIndex()

                    // Read again with every new list of entries: a look-up made before them
                    // would stay -1.
                    function storedIndex() {
                        const entries = actionBox.model
                        const action = cmdDevice.parms ? cmdDevice.parms.action : undefined
                        return actionBox.count > 0 && entries ? entries.indexOf(action) : -1
                    }

                    onActivated: {
                        if (cmdDevice.parms)
                            cmdDevice.parms.action = actionBox.currentText
                        // A pick replaced the binding: the box follows the stored action again.
                        actionBox.currentIndex = Qt.binding(() => actionBox.storedIndex())
                    }
                }
            }

            Loader {
                objectName: "arguments"
                active: cmdDevice.hasArguments || cmdDevice.hasReturnValue
                visible: active
                Layout.leftMargin: 20
                Layout.topMargin: 4
                Layout.bottomMargin: 4

                sourceComponent: ColumnLayout {
                    Label {
                        objectName: "argumentsLabel"
                        text: "ARGUMENTS"
                        visible: cmdDevice.hasArguments
                    }
                    Repeater {
                        objectName: "argumentRows"
                        model: cmdDevice.selectedMethod ? cmdDevice.selectedMethod.parameterNames
                                                        : []

                        RowLayout {
                            required property string modelData

                            Layout.leftMargin: 20

                            Label {
                                objectName: "argumentName"
                                text: modelData
                                Layout.preferredWidth: 120
                            }
                            StatementExpressionEditor {
                                objectName: "argumentField"
                                target: cmdDevice.parms
                                property: "arg_" + modelData
                            }
                        }
                    }
                    RowLayout {
                        objectName: "resultRow"
                        visible: cmdDevice.hasReturnValue

                        Label {
                            text: "SET"
                        }
                        StatementExpressionEditor {
                            objectName: "resultField"
                            target: cmdDevice.parms
                            property: "result"
                        }
                        Label {
                            text: "TO RESULT"
                        }
                    }
                }
            }
        }
    }
}
