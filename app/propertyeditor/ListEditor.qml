import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import zel.serialize
import zel.utils
import doc.help

// The column editor of an object list: one editor per object, built only while its place lies
// in view (out of view it keeps its place with the height it last had), and under them
// "Add %1", whose menu creates the kinds the list's hints allow or pastes a copied object of
// such a kind. Every addition marks the project modified; every change goes through `model`.
ColumnLayout {
    id: listEditor

    required property var model
    required property var hints
    readonly property var subclasses: Array.isArray(listEditor.hints?.subclasses)
                                      ? listEditor.hints.subclasses : []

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

    // Appends the object copied to the clipboard when its kind is one the list allows; other
    // or unreadable data adds nothing. The new object, or null.
    function pasteJson(text) {
        let json
        try {
            json = JSON.parse(text)
        } catch (error) {
            return null
        }
        if (!json || typeof json !== "object" || !listEditor.subclasses.includes(json["@type"]))
            return null
        return listEditor.appendFromJson(JsonContext.newContext(NameRegistry), json)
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
        onClicked: {
            menuLoader.active = true
            menuLoader.item.open()
        }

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
                    text: qsTr("Paste from clipboard")
                    enabled: clipboard.hasData
                    onTriggered: listEditor.pasteJson(clipboard.dataAsString())
                }
                MenuSeparator {}

                Instantiator {
                    model: listEditor.subclasses.map(kind => ({
                        kind: kind,
                        text: ClassDescriptions.lookupType(kind).desc ?? kind
                    })).sort((a, b) => a.text < b.text ? -1 : a.text > b.text ? 1 : 0)

                    MenuItem {
                        required property var modelData

                        text: modelData.text
                        onTriggered: listEditor.addKind(modelData.kind)
                    }

                    onObjectAdded: (index, object) => addMenu.insertItem(index + 2, object)
                    onObjectRemoved: (index, object) => addMenu.removeItem(object)
                }
            }
        }
    }
}
