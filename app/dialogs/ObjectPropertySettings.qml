import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import zel.utils
import app.core
import app.components
import app.dialogs

// How one property of an object is automated: not at all, by a property binding or by a
// parameter that mirrors it. The combo shows the automation that exists, whoever made it;
// choosing another kind replaces it at once. Only a role that may configure hardware chooses.
DialogBase {
    id: root

    required property QtObject target
    required property string property
    readonly property PropertyBindingList bindingList: root.target
                                                       ? PropertyBindingHelper.list(root.target)
                                                       : null
    readonly property QtObject automationObject: {
        const list = root.bindingList
        // The counter makes the lookup run again after every change of the list.
        return list ? list.get(root.property, list.updateCounter) : null
    }
    // 1 for a binding, 2 for a parameter (derived classes included), else 0.
    readonly property int automationKind: root.automationObject instanceof PropertyBinding
                                          ? 1 : root.automationObject instanceof Parameter ? 2 : 0
    readonly property string automationClass: root.automationObject
                                              ? ZelQml.objectClassName(root.automationObject) : ""

    modal: true
    focus: true
    standardButtons: Dialog.Close
    title: "Automation for \"" + root.property + "\""

    onClosed: root.destroy()
    onAutomationClassChanged: editorLoader.reload()

    ColumnLayout {
        RowLayout {
            Label {
                text: "Automation"
            }
            ComboBox {
                id: kindCombo

                objectName: "automationCombo"
                model: ["None", "Binding", "Parameter"]
                enabled: root.bindingList !== null
                         && (AccountManager.activeRole?.hardwareConfiguration ?? false)

                Component.onCompleted: {
                    kindCombo.currentIndex = Qt.binding(() => root.automationKind)
                }

                onActivated: index => {
                    const list = root.bindingList
                    // The kind already in place stays as it is: re-choosing it must not throw
                    // away a binding's expression.
                    if (!list || index === root.automationKind) {
                        kindCombo.currentIndex = Qt.binding(() => root.automationKind)
                        return
                    }
                    if (index === 0)
                        list.remove(root.property)
                    else if (index === 1)
                        list.createBinding(root.property)
                    else
                        list.createParameter(root.property)
                    kindCombo.currentIndex = Qt.binding(() => root.automationKind)
                }
            }
        }
        Loader {
            id: editorLoader

            objectName: "automationEditor"
            Layout.fillWidth: true
            // The editors' targets are required: they go in with the creation, so the editor is
            // made again whenever the class of the automation changes.
            function reload() {
                const type = root.automationClass === "zel::PropertyBinding"
                           ? "PropertyEditor"
                           : root.automationClass === "zel::Parameter"
                             ? "ListDelegateEditParameter" : ""
                // A missing editor is told once by the service and leaves the area empty.
                const url = type !== "" ? ZelDialogs.typeUrl("app.propertyeditor", type) : ""
                if (url === "") {
                    editorLoader.source = ""
                    return
                }
                const properties = {
                    enabled: Qt.binding(() => AccountManager.activeRole?.hardwareConfiguration
                                              ?? false)
                }
                if (type === "PropertyEditor")
                    properties.target = Qt.binding(() => root.automationObject)
                else
                    properties.modelObject = Qt.binding(() => root.automationObject)
                editorLoader.setSource(url, properties)
            }

            Component.onCompleted: editorLoader.reload()
        }
    }
}
