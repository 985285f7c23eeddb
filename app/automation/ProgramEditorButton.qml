pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import zel.automation

// The button that names what an action program does (a trigger's, a button tile's): nothing
// without a program, "No Action..." for an empty one, the command of a single statement, or the
// number of top-level statements. Each press opens a new modal editor of the program, which
// destroys itself when closed.
Button {
    id: button

    required property Program program
    readonly property var sequence: button.program?.sequence ?? null
    readonly property int statementCount: button.sequence?.size ?? 0

    objectName: "programEditorButton"
    text: {
        if (!button.program)
            return ""
        const count = button.statementCount
        if (count === 0)
            return qsTr("No Action...")
        if (count === 1)
            return qsTr("%1...").arg(button.sequence.get(0)?.command ?? "")
        return qsTr("%1 Commands...").arg(count)
    }

    // The popup just opened by a press, for its users' tests and tools; null before the first.
    property ProgramEditorPopup popup: null

    onClicked: {
        if (!button.program)
            return
        const popup = popupComponent.createObject(button, { program: button.program })
        popup.closed.connect(() => popup.destroy())
        button.popup = popup
        popup.open()
    }

    Component {
        id: popupComponent

        ProgramEditorPopup {}
    }
}
