import QtQuick
import QtQuick.Controls.Fusion
import FusionTweaks
import QtQuick.Layouts
import app.components
import app.core
import app.icons
import zel.utils
import zel.automation

// The text area in which users write script expressions: a small monospaced font in an orange
// frame, the identifiers it knows highlighted, every edit reported through `expressionEdited`
// and completion of parameter names in a list at the cursor (Ctrl+Space, or the button). The
// editor neither parses nor evaluates; any text is kept as typed. Edits are written back into
// `expression` without removing a view's binding on it, so the view keeps following its model.
TextArea {
    id: editor

    property string expression: ""
    property Program program: null
    property bool singleLine: true
    property int preferredContentWidth: 100
    property AutoCompletePopup autoCompletePopup: null
    // The button at the right end; a label drawn in the field keeps left of it.
    readonly property alias completionButton: hoverControl

    signal expressionEdited()

    hoverEnabled: true
    text: editor.expression
    rightPadding: 8 + hoverControl.width
    topPadding: 6
    bottomPadding: 3
    Layout.preferredWidth: Math.max(editor.contentWidth + editor.leftPadding + editor.rightPadding,
                                    editor.preferredContentWidth)
    font.family: "DejaVu Sans Mono"
    font.pointSize: 8

    background: Rectangle {
        color: editor.palette.base
        border.color: "orange"
        border.width: 2
        radius: 3
    }

    // Opens the completion list seeded from `seed` (nothing while one is open); a seed that
    // leaves exactly one name inserts it at once.
    function openAutoComplete(seed) {
        if (editor.autoCompletePopup)
            return
        const popup = autoCompletePopupComponent.createObject(editor, { parent: editor })
        editor.autoCompletePopup = popup
        popup.reSeedAutocompleteList(seed)
        popup.contentList.currentIndex = 0
        popup.open()
        popup.checkInstantComplete()
    }

    Keys.forwardTo: editor.autoCompletePopup ? editor.autoCompletePopup.keyPressHandlers : []

    Keys.onPressed: event => {
        if (editor.singleLine && event.modifiers === Qt.NoModifier) {
            if (event.key === Qt.Key_Return) {
                editor.editingFinished()
                event.accepted = true
                return
            }
            if (event.key === Qt.Key_Tab) {
                editor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
                return
            }
        }
        if (editor.singleLine && event.key === Qt.Key_Backtab) {
            editor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
            return
        }
        // Where Tab types a tab, Ctrl+Tab and Ctrl+Shift+Tab move the focus on and back.
        const onward = event.key === Qt.Key_Tab && event.modifiers === Qt.ControlModifier
        const back = (event.modifiers & Qt.ControlModifier) && (event.key === Qt.Key_Backtab
                || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier)))
        if (!editor.singleLine && (onward || back)) {
            editor.nextItemInFocusChain(onward).forceActiveFocus(onward ? Qt.TabFocusReason
                                                                        : Qt.BacktabFocusReason)
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Space && event.modifiers === Qt.ControlModifier) {
            if (editor.autoCompletePopup)
                editor.autoCompletePopup.close()
            else
                editor.openAutoComplete(editor.text)
            event.accepted = true
        }
    }

    onTextChanged: {
        if (editor.autoCompletePopup)
            editor.autoCompletePopup.reSeedAutocompleteList(editor.text)
        // Text that arrived through `expression` equals it and reports nothing.
        if (editor.text !== editor.expression) {
            ZelQml.objectSetProperty(editor, "expression", editor.text)
            editor.expressionEdited()
            ProjectManager.setShouldSave()
        }
    }

    onCursorPositionChanged: {
        if (editor.autoCompletePopup)
            editor.autoCompletePopup.reSeedAutocompleteList(editor.text)
    }

    ScriptHighlighter {
        textDocument: editor.textDocument
        identifierColor: editor.palette.text
        program: editor.program
    }

    Button {
        id: hoverControl

        objectName: "completionButton"
        flat: true
        focusPolicy: Qt.NoFocus
        font.family: MaterialSymbols.fontFamily
        text: MaterialSymbols.trending_up
        width: 24
        anchors.right: parent.right
        anchors.verticalCenter: editor.singleLine ? parent.verticalCenter : undefined
        anchors.top: editor.singleLine ? undefined : parent.top

        onClicked: {
            editor.forceActiveFocus()
            editor.openAutoComplete("")
        }
    }

    Component {
        id: autoCompletePopupComponent

        AutoCompletePopup {
            onClosed: editor.autoCompletePopup = null
        }
    }
}
