import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.core
import doc.help

// The parameters of a device: one row per key whose parameter exists and has a name, and under
// "Add parameter..." the keys without one. Adding gives the key's parameter a unique name;
// removing (from its row) takes the name away, so the key is offered again. Every change of the
// lists goes through one deferred refill, however many adds or device signals led to it. Adding
// does not mark the project: the change check of the editors sees the new names.
ColumnLayout {
    id: list

    property Device device: null
    property var visibleParms: []
    property var invisibleParmKeys: []

    spacing: 0

    function isListed(parameter) {
        return !!parameter && parameter.name !== ""
    }

    function fillModel() {
        const shown = []
        const hidden = []
        const keys = list.device?.parmKeys ?? []
        for (const key of keys) {
            const parameter = list.device.parm(key, false)
            if (list.isListed(parameter))
                shown.push(parameter)
            else
                hidden.push(key)
        }
        list.invisibleParmKeys = hidden
        list.visibleParms = shown
    }

    function scheduleFill() {
        Qt.callLater(list.fillModel)
    }

    function nameParameter(key) {
        const parameter = list.device?.parm(key) ?? null
        if (!parameter)
            return
        parameter.name = Context.makeUniqueParamName(list.device.objectName + "_" + key)
    }

    function addParameter(key) {
        list.nameParameter(key)
        list.scheduleFill()
    }

    function addAllParameters() {
        for (const key of list.invisibleParmKeys.slice())
            list.nameParameter(key)
        list.scheduleFill()
    }

    function addDefaultParameters() {
        for (const key of list.device?.defaultParameters ?? []) {
            if (!list.isListed(list.device.parm(key, false)))
                list.nameParameter(key)
        }
        list.scheduleFill()
    }

    function destroyParameter(param) {
        list.device?.destroyParameter(param)
        list.scheduleFill()
    }

    // The add menu, built from the keys of the moment it opens.
    function openAddMenu() {
        const menu = addMenuComponent.createObject(addButton, { y: addButton.height,
                                                                keys: list.invisibleParmKeys.slice() })
        menu.open()
        return menu
    }

    Component.onCompleted: list.fillModel()

    Connections {
        target: list.device
        function onParmKeysChanged() {
            list.scheduleFill()
        }
        function onConstructedParametersChanged() {
            list.scheduleFill()
        }
    }

    Repeater {
        objectName: "parameterListRows"
        model: list.visibleParms

        ListDelegateEditParameter {
            required property var modelData

            modelObject: modelData
            modelIndex: -1
            parentDelegate: list
            Layout.fillWidth: true
        }
    }

    Button {
        id: addButton

        objectName: "parameterListAdd"
        text: qsTr("Add parameter...")
        visible: list.invisibleParmKeys.length > 0
        contentItem: ButtonContent {}
        background: ButtonBackground {}
        onClicked: list.openAddMenu()
    }

    Component {
        id: addMenuComponent

        Menu {
            id: menu

            objectName: "parameterListMenu"
            // The keys of the moment the menu opened: a later change shows at the next opening.
            property var keys: []

            x: 0
            onClosed: menu.destroy()

            MenuItem {
                text: qsTr("Add default parameters")
                enabled: (list.device?.defaultParameters ?? []).length > 0
                onTriggered: list.addDefaultParameters()
            }
            MenuItem {
                text: qsTr("Add all parameters")
                onTriggered: list.addAllParameters()
            }
            Instantiator {
                model: menu.keys

                MenuItem {
                    required property string modelData

                    text: String(ClassDescriptions.propertyHintsFor(list.device, modelData,
                                                                    "").desc ?? modelData)
                    onTriggered: list.addParameter(modelData)
                }
                onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
