import QtQuick
import QtQuick.Controls
import zel.serialize
import zel.utils
import app.core
import app.flowsheet

// The row of page tabs under the flowsheet: one button per page, the active one checked; a
// click shows a page, the right button offers rename, copy and delete, and "+" adds a page (or,
// with the right button, pastes one). Changing pages or names needs the configuration right.
Row {
    id: bar

    readonly property alias sheetSelectRepeater: repeater
    readonly property bool mayConfigure: AccountManager.activeRole.hardwareConfiguration

    // Takes the page under the clipboard's page entry: a JSON object of type "SheetSpace" only,
    // appended at the end without showing it. What it names and does not exist is left out
    // and said once; the reading context goes at the end of this turn, so that a parameter
    // made later under such a name binds nothing by chance.
    function pastePage() {
        const json = Clipboard.getJson(MimeType.flowsheetPage)
        if (json === null || json === undefined)
            return null
        const type = typeof json === "object" && !Array.isArray(json) ? json["@type"] : undefined
        if (type !== "SheetSpace") {
            console.warn("[flowsheet] clipboard page refused:",
                         type === undefined ? (Array.isArray(json) ? "array" : typeof json)
                                            : type)
            return null
        }
        // A list in another shape would be read as empty: an empty page in place of the one
        // meant, without a word.
        for (const key of ["symbols", "lines"]) {
            if (json[key] !== undefined && !Array.isArray(json[key])) {
                console.warn("[flowsheet] clipboard page refused: \"" + key + "\" is no list")
                return null
            }
        }
        const context = JsonContext.newContext(NameRegistry)
        const made = context.constructFromJson("SheetSpace", json, FlowSheet)
        if (!(made instanceof SheetSpace)) {
            console.warn("[flowsheet] clipboard page refused:",
                         made ? context.jsonType(made) : type)
            if (made)
                made.destroy()
            context.destroy()
            return null
        }
        const missing = made.dropUnresolvedParameters(context, json)
        // A new page starts with nothing to undo.
        made.history.clear()
        context.destroy()
        if (missing.length > 0)
            console.warn("[flowsheet] pasted page \"" + made.name
                         + "\" names parameters that do not exist: " + missing.join(", "))
        FlowSheet.allSheetSpaces.append(made)
        return made
    }

    function copyPage(page) {
        Clipboard.setJson(MimeType.flowsheetPage, JsonContext.newContext(NameRegistry).toJson(page))
    }

    ButtonGroup {
        id: pageGroup

        exclusive: true
    }

    Repeater {
        id: repeater

        model: FlowSheet.allSheetSpaces

        Button {
            id: pageButton

            required property SheetSpace modelData
            required property int index

            objectName: "pageButton"
            text: pageButton.modelData ? pageButton.modelData.name : ""
            checkable: true
            checked: FlowSheet.activeSheetSpace !== null
                     && FlowSheet.activeSheetSpace === pageButton.modelData
            ButtonGroup.group: pageGroup

            // A click on the checked button leaves it checked; the binding follows the page.
            onClicked: {
                FlowSheet.activeSheetSpace = pageButton.modelData
                pageButton.checked = Qt.binding(() => FlowSheet.activeSheetSpace !== null
                                                && FlowSheet.activeSheetSpace
                                                   === pageButton.modelData)
            }

            function openRename() {
                if (!bar.mayConfigure)
                    return null
                return renameComponent.createObject(pageButton, { page: pageButton.modelData })
            }

            MouseArea {
                objectName: "pageMenuArea"
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: mouse => pageMenu.popup()
            }

            Menu {
                id: pageMenu

                objectName: "pageMenu"

                MenuItem {
                    objectName: "renameItem"
                    text: "Rename"
                    enabled: bar.mayConfigure
                    onTriggered: pageButton.openRename()
                }
                MenuItem {
                    objectName: "copyItem"
                    text: "Copy"
                    onTriggered: bar.copyPage(pageButton.modelData)
                }
                MenuItem {
                    objectName: "deleteItem"
                    text: "Delete"
                    enabled: bar.mayConfigure
                    onTriggered: {
                        if (bar.mayConfigure)
                            FlowSheet.removeSheet(pageButton.index)
                    }
                }
            }
        }
    }

    RoundButton {
        id: addButton

        objectName: "addButton"
        text: "+"
        visible: bar.mayConfigure
        // As tall as the page buttons; alone in the bar, its own height.
        height: repeater.count > 0 && repeater.itemAt(0) ? repeater.itemAt(0).implicitHeight
                                                         : implicitHeight
        width: addButton.height
        onClicked: {
            if (bar.mayConfigure)
                FlowSheet.createNewSheet("Sheet" + (FlowSheet.allSheetSpaces.length + 1))
        }

        MouseArea {
            objectName: "addMenuArea"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: mouse => addMenu.popup()
        }

        Menu {
            id: addMenu

            objectName: "addMenu"

            MenuItem {
                objectName: "pasteItem"
                text: qsTr("Paste")
                onTriggered: {
                    if (bar.mayConfigure)
                        bar.pastePage()
                }
            }
        }
    }

    // Renames the page of its own button, whatever happens to the list meanwhile; it closes
    // when the right to rename goes.
    Component {
        id: renameComponent

        TextField {
            id: field

            required property SheetSpace page

            objectName: "renameField"
            width: parent ? parent.width : implicitWidth
            text: ""

            onAccepted: {
                if (bar.mayConfigure && field.page)
                    field.page.name = field.text
                field.destroy()
            }

            Connections {
                target: bar

                function onMayConfigureChanged() {
                    if (!bar.mayConfigure)
                        field.destroy()
                }
            }
        }
    }
}
