import QtQuick
import FusionTweaks
import app.core
import app.dialogs
import app.icons
import zel.serialize

// The name of a project object of the type `type`, typed freely or chosen in the object
// selector from the side button. The statement stores the name only; `value` is the object it
// names now, or null. The selector offers the named objects of `type`, or, when `choices` is
// set, the objects that function returns at the moment it opens: those without a name are
// listed under their property `unnamedLabel`, and one chosen is given the name `nameFor`
// returns before it is stored.
StatementTextField {
    id: selector

    required property string type
    readonly property QtObject value: NameRegistry.lookup(selector.type, selector.text)
    property string icon: MaterialSymbols.data_object
    readonly property alias chooserButton: chooser
    property var choices: null
    property string unnamedLabel: ""
    property var nameFor: null

    rightPadding: chooser.width + 10

    // Opens the selector on the stored object; a different choice is written and marks the
    // project, the same one or a cancel changes nothing.
    function choose() {
        selector.forceActiveFocus()
        let model = NameRegistry.model(selector.type)
        if (selector.choices) {
            choiceModel.setAll(selector.choices())
            model = choiceModel
        }
        const stored = selector.target ? selector.target[selector.property] : undefined
        const storedName = stored === undefined || stored === null ? "" : "" + stored
        // An object without a name is never the stored one.
        const current = model && storedName !== "" ? model.lookup(storedName) : null
        return ZelDialogs.selectObjectRef(chooser, current, model, qsTr("Select Object"),
                                          dialog => {
            const chosen = dialog.selectedObject
            selector.release(dialog)
            if (chosen === current || !selector.target)
                return
            let name = chosen ? (chosen.name || chosen.objectName || "") : ""
            if (chosen && name === "" && selector.nameFor)
                name = selector.nameFor(chosen)
            selector.target[selector.property] = name
            ProjectManager.setShouldSave()
        }, dialog => selector.release(dialog), selector.unnamedLabel)
    }

    // A closed dialog lives on until it is deleted; bound to its choice, it would read the
    // properties of an object that is being destroyed.
    function release(dialog) {
        dialog.selectedObject = null
        choiceModel.clear()
    }

    // What `choices` returned, while the selector is open: it lets its objects go only once
    // they are destroyed, too late for the views that show them.
    ObjectListModel {
        id: choiceModel
    }

    Button {
        id: chooser

        objectName: "chooserButton"
        flat: true
        focusPolicy: Qt.NoFocus
        width: 24
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        font.family: MaterialSymbols.fontFamily
        text: selector.icon

        onClicked: selector.choose()
    }
}
