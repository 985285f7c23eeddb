import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs
import zel.serialize
import zel.utils
import doc.help

// The column editor of an object list: one row per object, the row its kind calls for, built
// only while its place lies in view (out of view it keeps its place with the height it last
// had), and under them "Add %1", whose menu searches the kinds the list's hints allow, lists
// them in their groups, or pastes a copied object of such a kind. Every addition marks the
// project modified; every change goes through `model`.
ColumnLayout {
    id: listEditor

    required property var model
    required property var hints
    readonly property var subclasses: Array.isArray(listEditor.hints?.subclasses)
                                      ? listEditor.hints.subclasses : []
    // The longest clipboard text a paste reads.
    readonly property int pasteLimit: 16 * 1024 * 1024

    // Creates an object of `kind` from the class's template and appends it; a kind the list
    // does not allow is refused before anything is constructed. The new object, or null.
    function addKind(kind) {
        if (!listEditor.model)
            return null
        if (!listEditor.subclasses.includes(kind)) {
            console.warn(`Cannot add "${kind}" here: this list takes only`,
                         listEditor.subclasses.join(", ") || "nothing")
            return null
        }
        const template = ClassDescriptions.lookupType(kind)._create ?? { "@type": kind }
        return listEditor.appendFromJson(JsonContext.newContext(), template)
    }

    // Appends the object copied to the clipboard when its kind is one the list allows. Text that
    // is too long, no JSON object, or of another kind adds nothing and says why. The new
    // object, or null.
    function pasteJson(text) {
        text = String(text ?? "")
        if (text.length > listEditor.pasteLimit) {
            console.warn(`Cannot paste here: the copied object is longer than ${listEditor.pasteLimit}`,
                         "characters")
            return null
        }
        let json
        try {
            json = JSON.parse(text)
        } catch (error) {
            console.warn("Cannot paste here: the clipboard holds no object description")
            return null
        }
        if (!json || typeof json !== "object" || Array.isArray(json)) {
            console.warn("Cannot paste here: the clipboard holds no object description")
            return null
        }
        const kind = json["@type"]
        if (!listEditor.subclasses.includes(kind)) {
            console.warn(`Cannot paste "${kind ?? ""}" here: this list takes only`,
                         listEditor.subclasses.join(", ") || "nothing")
            return null
        }
        return listEditor.appendFromJson(JsonContext.newContext(NameRegistry), json)
    }

    // Adds an object of the class of the catalogue's name `className` from its template, as the
    // menu's class entries and the search do. The new object, or null.
    function addFromTemplate(className) {
        if (!listEditor.model)
            return null
        const template = ClassDescriptions.objectHintsForName(className)._create
        if (!template || typeof template !== "object")
            return null
        return listEditor.appendFromJson(JsonContext.newContext(), template)
    }

    // The class selector over the list's classes, titled "Object Type"; its list of classes
    // lives as long as the selector is open.
    function search() {
        const classes = ClassDescriptions.makeClassList(listEditor.subclasses)
        const done = () => classes.destroy()
        const dialog = ZelDialogs.selectObjectRef(listEditor, null, classes.model,
                                                  qsTr("Object Type"), dialog => {
            const chosen = dialog.selectedObject
            if (chosen)
                listEditor.addFromTemplate(chosen.typeName)
            done()
        }, done)
        if (!dialog)
            done()
        return dialog
    }

    // The Add menu, made at its first opening.
    function openAddMenu() {
        menuLoader.active = true
        menuLoader.item.open()
        return menuLoader.item
    }

    // The row file for `object`: the kinds with a row of their own take it once it exists.
    function delegateFile(object) {
        const own = ZelQml.instanceOf(object, "zel::Parameter") ? "ListDelegateEditParameter.qml"
                  : ZelQml.instanceOf(object, "zel::Filter") ? "ListDelegateEditFilter.qml"
                  : ZelQml.instanceOf(object, "zel::Trigger") ? "ListDelegateEditTrigger.qml"
                  : ZelQml.instanceOf(object, "zel::ModbusMapping")
                    ? "ListDelegateEditModbusBridgeParameter.qml" : ""
        if (own !== "" && File.exists(File.urlToPath(Qt.resolvedUrl(own))))
            return own
        return "ListDelegateEditDevice.qml"
    }

    // The class tree of `node` into `menu`: the groups as submenus ("ZEL" first, set apart),
    // then the node's own classes, set apart from the groups. The entries belong to the menu's
    // loader, as long-lived as the menu.
    function fillClassMenu(node, menu) {
        const children = node?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            const submenu = classMenuComponent.createObject(menuLoader, { title: children[i].name })
            listEditor.fillClassMenu(children[i], submenu)
            if (i > 0 && children[i - 1].name === "ZEL")
                menu.addItem(separatorComponent.createObject(menuLoader))
            menu.addMenu(submenu)
        }
        const types = node?.types ?? {}
        let first = true
        for (const desc of Object.keys(types)) {
            if (first && children.length > 0)
                menu.addItem(separatorComponent.createObject(menuLoader))
            first = false
            const className = types[desc]
            const item = classItemComponent.createObject(menuLoader, { text: desc })
            item.triggered.connect(() => listEditor.addFromTemplate(className))
            menu.addItem(item)
        }
    }

    Component {
        id: classMenuComponent
        Menu {
            width: 250
        }
    }
    Component {
        id: classItemComponent
        MenuItem {
            objectName: "listEditorClassItem"
        }
    }
    Component {
        id: separatorComponent
        MenuSeparator {}
    }

    function appendFromJson(context, json) {
        // The context logs why it could not make the object; nothing is appended then.
        const object = context.constructFromJson("", json, listEditor.model)
        if (!object)
            return null
        listEditor.model.append(object)
        ProjectManager.setShouldSave()
        return object
    }

    Repeater {
        id: slots

        model: listEditor.model

        // One slot per row: a placeholder of the remembered height until it scrolls into view.
        Loader {
            id: slot

            required property var modelData
            required property int index
            property int lastKnownHeight: 0
            property bool heightCalculated: false

            objectName: "listEditorSlot"
            active: false
            Layout.fillWidth: true
            Layout.preferredHeight: !slot.item || !slot.heightCalculated
                                    ? Math.max(slot.lastKnownHeight, 24) : slot.item.implicitHeight
            Layout.preferredWidth: slot.item ? slot.item.implicitWidth : 64

            Component.onCompleted: {
                const stored = slot.ViewState.get(slot.modelData, "_implicitHeight")
                slot.lastKnownHeight = typeof stored === "number" ? stored : 0
                slot.setSource(listEditor.delegateFile(slot.modelData), {
                    modelObject: Qt.binding(() => slot.modelData),
                    modelIndex: Qt.binding(() => slot.index),
                    model: Qt.binding(() => listEditor.model)
                })
            }
            Component.onDestruction: {
                if (slot.modelData)
                    slot.ViewState.set(slot.modelData, "_implicitHeight", slot.lastKnownHeight)
            }

            ViewportObserver {
                anchors.fill: parent
                onRenderedChanged: {
                    if (rendered) {
                        slot.active = true
                        Qt.callLater(() => {
                            if (slot)
                                slot.heightCalculated = true
                        })
                    } else if (slot.item) {
                        slot.lastKnownHeight = slot.item.implicitHeight
                        slot.active = false
                        slot.heightCalculated = false
                    }
                }
            }
        }
    }

    Button {
        id: addButton

        objectName: "listEditorAddButton"
        text: qsTr("Add %1").arg(listEditor.hints?.subclasses_desc || "...")
        onClicked: listEditor.openAddMenu()

        Loader {
            id: menuLoader

            objectName: "listEditorAddMenuLoader"
            active: false
            sourceComponent: Menu {
                id: addMenu

                objectName: "listEditorAddMenu"
                width: 250
                y: addButton.height

                ClipboardWatcher {
                    id: clipboard

                    mimeType: MimeType.deviceTreeObject
                }

                MenuItem {
                    objectName: "listEditorSearch"
                    text: qsTr("Search...")
                    onTriggered: listEditor.search()
                }
                MenuItem {
                    objectName: "listEditorPaste"
                    text: qsTr("Paste from clipboard")
                    enabled: clipboard.hasData
                    onTriggered: listEditor.pasteJson(clipboard.dataAsString())
                }
                MenuSeparator {}

                // Built once with the menu: a later change of the hints leaves it as it is.
                Component.onCompleted: listEditor.fillClassMenu(
                                           ClassDescriptions.makeClassTree(listEditor.subclasses),
                                           addMenu)
            }
        }
    }
}
