import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.propertyeditor
import zel.automation
import zel.utils

// The settings of one program that are no statements: name, section, description, arguments,
// concurrency, idle on stop, the hardware right and the watchdog time-out. No OK or Cancel:
// each field writes when its edit finishes, and Close only closes. A rename re-points every
// CALL of the old name, in every program there is. The dialog goes when its program goes.
DialogBase {
    id: dialog

    required property Program program
    // Called with the program after its name or section changed, so that the list can select it
    // again where it now stands; may be undefined.
    required property var selectProgramFunc

    // Counts the times the name field must show the stored name again after a refused rename.
    property int nameReads: 0

    function callSelect() {
        if (typeof dialog.selectProgramFunc === "function")
            dialog.selectProgramFunc(dialog.program)
    }

    // Why `name` may not be the program's new name; empty when it may. Every CALL of the old
    // name would follow the rename, so a name that is blank or already another program's would
    // send those calls nowhere or to the wrong program.
    function renameRefusal(name) {
        if (name.trim() === "")
            return "the name is empty"
        if (Programs.programs.indexOfName(name) !== -1)
            return `another program is named "${name}"`
        return ""
    }

    function rename(name) {
        const program = dialog.program
        if (!program || name === program.name)
            return
        const refusal = dialog.renameRefusal(name)
        if (refusal !== "") {
            console.debug("[automation] Rename refused:", refusal)
            dialog.nameReads++
            return
        }
        const oldName = program.name
        program.name = name
        const count = Programs.searchAndReplace(["CALL"], ["program"], oldName, name)
        if (count > 0)
            console.debug("[automation]", count, "Ref(s) to", name, "were found and updated")
        dialog.callSelect()
    }

    function changeSection(section) {
        const program = dialog.program
        if (!program || section === program.section)
            return
        program.section = section
        dialog.callSelect()
    }

    modal: true
    focus: true
    resizable: true
    title: qsTr("Program Properties")
    standardButtons: Dialog.Close

    onProgramChanged: {
        if (!dialog.program)
            dialog.close()
    }
    onClosed: dialog.destroy()

    FlickableWithScrollBars {
        id: flickable

        anchors.fill: parent
        clip: true
        contentWidth: column.width
        contentHeight: column.height
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column

            width: flickable.width

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: qsTr("Name")
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    focus: true
                    text: {
                        void dialog.nameReads
                        return dialog.program ? dialog.program.name : ""
                    }
                    onEditingFinished: dialog.rename(nameField.text)
                }
            }

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: qsTr("Section")
                }
                TextField {
                    id: sectionField
                    objectName: "sectionField"
                    Layout.fillWidth: true
                    text: dialog.program ? dialog.program.section : ""
                    onEditingFinished: dialog.changeSection(sectionField.text)
                }
            }

            TextArea {
                id: descriptionArea
                objectName: "descriptionArea"
                Layout.fillWidth: true
                placeholderText: "Description"
                text: dialog.program ? dialog.program.description : ""
                background: Rectangle {
                    color: descriptionArea.palette.base
                }
                onEditingFinished: {
                    if (dialog.program && dialog.program.description !== descriptionArea.text)
                        dialog.program.description = descriptionArea.text
                }
            }

            // The generic editor of the argument list, once the property editor offers it.
            Loader {
                id: argumentsLoader
                objectName: "argumentsEditor"
                Layout.fillWidth: true
                sourceComponent: {
                    const component = ZelQml.component("app.propertyeditor",
                                                       "PropertyEditObjectListModel")
                    return component && component.status === Component.Ready ? component : null
                }
                onLoaded: {
                    argumentsLoader.item.target = Qt.binding(() => dialog.program)
                    argumentsLoader.item.property = "arguments"
                }
            }

            CheckBox {
                objectName: "concurrentBox"
                text: qsTr("Allow running this program concurrently with other programs.")
                enabled: !!dialog.program && !dialog.program.running
                checked: !!dialog.program && dialog.program.concurrent
                onToggled: {
                    if (dialog.program)
                        dialog.program.concurrent = checked
                }
            }

            CheckBox {
                id: idleBox
                objectName: "idleOnStopBox"
                text: qsTr("Put system into idle state when the program is stopped.")
                checked: !!dialog.program && dialog.program.idleOnStop
                ToolTip.visible: idleBox.hovered
                ToolTip.text: "If this is enabled, if the program is stopped, the system will run "
                              + "the STOP procedure.\nPrograms that are called as subroutines "
                              + "should likely uncheck this."
                onToggled: {
                    if (dialog.program)
                        dialog.program.idleOnStop = checked
                }
            }

            PropertyEditBool {
                objectName: "hardwareRoleEditor"
                enabled: AccountManager.activeRole.hardwareConfiguration
                target: dialog.program
                property: "hardwareRoleRequired"
            }

            // An empty number would be a time-out of 0 ms, at which the watchdog stops every
            // run at its first check.
            PropertyEditText {
                objectName: "timeoutEditor"
                target: dialog.program
                property: "timeout"
                type: "int"
                acceptsEmptyNumber: false
            }
        }
    }
}
