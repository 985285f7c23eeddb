import QtQuick
import FusionTweaks
import app.core
import app.dialogs
import app.icons
import zel.serialize

// The name of a project object of the type `type`, typed freely or chosen in the object
// selector from the side button. The statement stores the name only; `value` is the object it
// names now, or null.
StatementTextField {
    id: selector

    required property string type
    readonly property QtObject value: NameRegistry.lookup(selector.type, selector.text)
    property string icon: MaterialSymbols.data_object
    readonly property alias chooserButton: chooser

    rightPadding: chooser.width + 10

    // Opens the selector on the stored object; a different choice is written and marks the
    // project, the same one or a cancel changes nothing.
    function choose() {
        selector.forceActiveFocus()
        const model = NameRegistry.model(selector.type)
        const stored = selector.target ? selector.target[selector.property] : undefined
        const current = model ? model.lookup(stored === undefined || stored === null
                                             ? "" : "" + stored) : null
        return ZelDialogs.selectObjectRef(chooser, current, model, qsTr("Select Object"),
                                          dialog => {
            const chosen = dialog.selectedObject
            if (chosen === current || !selector.target)
                return
            selector.target[selector.property] = chosen
                    ? (chosen.name || chosen.objectName || "") : ""
            ProjectManager.setShouldSave()
        })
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
