import QtQuick
import FusionTweaks
import app.core
import app.dialogs
import app.icons
import zel.automation

// The name of a program, typed freely or chosen from the list of all programs through the side
// button. The statement stores the name only.
StatementTextField {
    id: selector

    readonly property alias chooserButton: chooser

    rightPadding: chooser.width + 10

    // Opens the program selector on the program the stored name names exactly; a different
    // choice is written and marks the project.
    function choose() {
        selector.forceActiveFocus()
        const stored = selector.target ? selector.target[selector.property] : undefined
        const current = Programs.getProgram(stored === undefined || stored === null
                                            ? "" : "" + stored)
        return ZelDialogs.selectProgram(chooser, current, dialog => {
            const chosen = dialog.selectedObject
            if (chosen === current || !selector.target)
                return
            selector.target[selector.property] = chosen ? chosen.name : ""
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
        text: MaterialSymbols.code

        onClicked: selector.choose()
    }
}
