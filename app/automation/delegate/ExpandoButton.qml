import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// Shows or hides an editor's optional part, the state kept as a boolean statement parameter
// (saved with the program and undone like any edit). A toggle does not mark the project.
IconToolButton {
    id: button

    required property var target
    required property string property

    checkable: true
    checked: button.target ? !!button.target[button.property] : false
    pixelSize: 24
    padding: 0
    text: button.checked ? MaterialSymbols.arrow_drop_up : MaterialSymbols.arrow_drop_down
    Layout.preferredWidth: button.implicitHeight

    ToolTip.text: button.checked ? qsTr("Hide options") : qsTr("Show more options")
    ToolTip.visible: button.hovered

    // A change that the stored value brought (an undo, the first binding) is not written back:
    // a stored 1 stays 1.
    onCheckedChanged: {
        if (button.target && !!button.target[button.property] !== button.checked)
            button.target[button.property] = button.checked
    }
}
