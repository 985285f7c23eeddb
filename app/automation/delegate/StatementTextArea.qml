import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core

// Plain multi-line text. From completion on, every change of the text, whoever makes it, ends
// an edit and marks the project: its user binds the text and writes it back on editingFinished,
// so the parameter follows each keystroke. Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab move the
// focus on and back, so that the keyboard does not stay caught in a comment.
TextArea {
    id: area

    property bool loaded: false

    Layout.minimumWidth: 300
    tabStopDistance: 16

    Component.onCompleted: area.loaded = true

    Keys.onPressed: event => {
        const onward = event.key === Qt.Key_Tab && event.modifiers === Qt.ControlModifier
        const back = (event.modifiers & Qt.ControlModifier) && (event.key === Qt.Key_Backtab
                || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier)))
        if (!onward && !back)
            return
        event.accepted = true
        const next = area.nextItemInFocusChain(onward)
        if (next)
            next.forceActiveFocus(onward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    onTextChanged: {
        if (!area.loaded)
            return
        area.editingFinished()
        ProjectManager.setShouldSave()
    }
}
