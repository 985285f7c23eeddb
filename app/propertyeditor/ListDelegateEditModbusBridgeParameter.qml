import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.icons
import zel.utils

// One register mapping in one row: memory space, address, encoding and size, then a device
// mapping's parameter name and polling or a bridge mapping's exposed parameter. The fields are
// the generic editors, which write and mark; the row checks nothing itself: the owning bridge
// or device rebuilds its register map on the next turn and logs what it leaves out. Removal and
// menu need the hardware-configuration right.
ListDelegateEditBase {
    id: delegate

    property QtObject mapping: ZelQml.instanceOf(delegate.modelObject, "zel::ModbusMapping")
                               ? delegate.modelObject : null
    readonly property bool isDeviceMapping: ZelQml.instanceOf(delegate.mapping,
                                                              "zel::ModbusDeviceParameter")
    readonly property bool isBridgeMapping: ZelQml.instanceOf(delegate.mapping,
                                                              "zel::ModbusBridgeParameter")

    dragActive: grip.dragActive

    function askRemoval() {
        return delegate.askToRemove(qsTr("Are you sure you want to remove this mapping?"),
                                    () => delegate.mapping)
    }

    RowLayout {
        spacing: 4
        Layout.fillWidth: true

        ListDelegateGrip {
            id: grip

            objectName: "mappingGrip"
            row: delegate
        }

        Label {
            objectName: "mappingIcon"
            text: MaterialSymbols.trending_up
            font.family: MaterialSymbols.fontFamily
        }

        PropertyEditEnum {
            objectName: "mappingMemory"
            target: delegate.mapping
            property: "memory"
        }

        PropertyEditText {
            objectName: "mappingAddress"
            target: delegate.mapping
            property: "address"
            preferredContentWidth: 60
        }

        PropertyEditEnum {
            objectName: "mappingEncoding"
            target: delegate.mapping
            property: "encoding"
        }

        PropertyEditText {
            objectName: "mappingWords"
            target: delegate.mapping
            property: "words"
            preferredContentWidth: 60
        }

        Loader {
            objectName: "mappingDeviceFields"
            active: delegate.isDeviceMapping
            visible: active
            sourceComponent: RowLayout {
                spacing: 4

                PropertyEditText {
                    objectName: "mappingName"
                    target: delegate.mapping
                    property: "objectName"
                    // The catalogue describes no object name: the device's parameter is named so.
                    hints: ({ desc: qsTr("Name") })
                    preferredContentWidth: 100
                }
                PropertyEditBool {
                    objectName: "mappingConfiguration"
                    target: delegate.mapping
                    property: "configuration"
                }
                PropertyEditBool {
                    objectName: "mappingPolled"
                    target: delegate.mapping
                    property: "polled"
                }
            }
        }

        Loader {
            objectName: "mappingBridgeFields"
            active: delegate.isBridgeMapping
            visible: active
            sourceComponent: PropertyEditObjectRef {
                objectName: "mappingParameter"
                target: delegate.mapping
                property: "parameter"
            }
        }

        Item {
            Layout.fillWidth: true
        }

        IconFlatButton {
            objectName: "mappingRemove"
            text: MaterialSymbols.close_small
            enabled: AccountManager.activeRole.hardwareConfiguration
            onClicked: delegate.askRemoval()
        }

        ListDelegateMenuButton {
            objectName: "mappingMenuButton"
            loaderName: "mappingMenuLoader"
            menuTarget: delegate.mapping
        }
    }
}
