import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core

// Plain multi-line text. From completion on, every change of the text, whoever makes it, ends
// an edit and marks the project: its user binds the text and writes it back on editingFinished,
// so the parameter follows each keystroke. Tab and Shift+Tab move the focus on, as in every other
// field of a statement, so that the keyboard does not stay caught in a comment; Ctrl+Tab types
// a tab.
TextArea {
    id: area

    property bool loaded: false

    Layout.minimumWidth: 300
    tabStopDistance: 16

    Component.onCompleted: area.loaded = true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Tab && event.modifiers === Qt.ControlModifier) {
            event.accepted = true
            area.insert(area.cursorPosition, "\t")
            return
        }
        const back = event.key === Qt.Key_Backtab
                || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
        if (event.key !== Qt.Key_Tab && !back)
            return
        event.accepted = true
        const next = area.nextItemInFocusChain(!back)
        if (next)
            next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }

    onTextChanged: {
        if (!area.loaded)
            return
        area.editingFinished()
        ProjectManager.setShouldSave()
    }
}
