import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.dialogs
import zel.core

// A list of parameter references (entries may be empty): one button per entry, and "Add..."
// for a new empty entry whose choice follows at once. Every entry chooses among all named
// parameters; no choice removes the entry. The index written is the one the entry had when its
// dialog opened, and only while it still holds the entry the dialog started from.
PropertyEditBase {
    id: editor

    readonly property var list: editor.target ? editor.target[editor.property] ?? null : null

    showLabel: false
    showValue: false
    installToolTip: false

    function entryText(entry) {
        if (!entry)
            return qsTr("None")
        return entry.name ? String(entry.name) : String(entry.objectName ?? "")
    }

    function choose(index) {
        const list = editor.list
        if (!list || index < 0 || index >= list.length)
            return null
        const remembered = list.get(index)
        return ZelDialogs.selectObjectRef(editor, remembered, Context.namedParameters,
                                          qsTr("Parameter"), dialog => {
            // The list may have changed while the dialog was open.
            if (editor.list !== list || index >= list.length || list.get(index) !== remembered)
                return
            const choice = dialog.selectedObject ?? null
            if (choice)
                list.set(index, choice)
            else
                list.remove(index)
            ProjectManager.setShouldSave()
        })
    }

    function addEntry() {
        const list = editor.list
        if (!list)
            return null
        list.append(null)
        return editor.choose(list.length - 1)
    }

    ColumnLayout {
        Layout.fillWidth: true

        Label {
            objectName: "propertyEditObjectRefListLabel"
            text: editor.description
            textFormat: Text.PlainText
            HoverHandler {
                id: labelHover
            }
            ToolTip.visible: labelHover.hovered && typeof editor.hints?.toolTip === "string"
            ToolTip.text: editor.hints?.toolTip ?? ""
        }

        Repeater {
            model: editor.list

            Button {
                required property int index
                required property var object

                objectName: "propertyEditObjectRefListEntry"
                text: editor.entryText(object)
                contentItem: ButtonContent {}
                background: ButtonBackground {}
                Layout.alignment: Qt.AlignHCenter
                onClicked: editor.choose(index)
            }
        }

        Button {
            objectName: "propertyEditObjectRefListAdd"
            text: qsTr("Add...")
            contentItem: ButtonContent {}
            background: ButtonBackground {}
            Layout.alignment: Qt.AlignHCenter
            onClicked: editor.addEntry()
        }
    }
}
