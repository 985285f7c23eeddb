import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
import FusionTweaks
import QtQuick.Layouts
import zel.utils

// The completion list of an expression editor: the named parameters whose names contain the
// word before the editor's cursor (all of them when none does), at the bottom-right corner of
// the cursor. It never takes the keyboard focus; the editor forwards its keys to
// `keyPressHandlers`. Accepting an entry replaces the word before the cursor and keeps the text
// after it. The list destroys itself when it closes.
Popup {
    id: popup

    property T.TextArea editor: popup.parent instanceof T.TextArea ? popup.parent : null
    // The entries are buttons, which would take a typed space (and Ctrl+Space) as a click, so
    // the editor's keys reach the current entry through `entryKeys`, which passes on Return.
    property var keyPressHandlers: [entryKeys, listView]
    property alias contentList: listView
    property bool uniqueResult: false

    padding: 1
    x: popup.editor ? popup.editor.cursorRectangle.right : 0
    y: popup.editor ? popup.editor.cursorRectangle.bottom : 0
    contentWidth: listView.implicitWidth
    contentHeight: listView.contentHeight

    onClosed: popup.destroy()

    // The word before `cursor`: the ASCII word characters that end there.
    function wordBefore(text, cursor) {
        const match = /\w+$/.exec(text.substring(0, cursor))
        return match ? match[0] : ""
    }

    function reSeedAutocompleteList(text) {
        const cursor = popup.editor ? popup.editor.cursorPosition : text.length
        autoCompleteModel.filterString = popup.wordBefore(text, cursor)
        const count = autoCompleteModel.rowCount()
        if (count === 1) {
            popup.uniqueResult = true
            return 1
        }
        if (count === 0) {
            autoCompleteModel.filterString = ""
            return autoCompleteModel.rowCount()
        }
        return count
    }

    function setTextAndCursorPosition(newtext, newindex) {
        // A write from outside keeps the editor's binding of `text` to `expression`.
        ZelQml.objectSetProperty(popup.editor, "text", newtext)
        popup.editor.cursorPosition = newindex
        popup.editor.editingFinished()
    }

    function checkInstantComplete() {
        if (!popup.uniqueResult)
            return
        if (listView.currentItem) {
            listView.currentItem.acceptSelection()
        } else {
            const only = autoCompleteModel.get(0)
            if (only)
                popup.acceptSelection(autoCompleteModel.nameOf(only))
            popup.close()
        }
    }

    function acceptSelection(completedText: string) {
        const text = popup.editor.text
        const cursor = popup.editor.cursorPosition
        const before = text.substring(0, cursor)
        const after = text.substring(cursor)
        const word = popup.wordBefore(text, cursor)
        const index = word.length > 0 ? before.lastIndexOf(word) : cursor
        popup.setTextAndCursorPosition(before.substring(0, index) + completedText + after,
                                       index + completedText.length)
    }

    SearchableParameterModel {
        id: autoCompleteModel
    }

    Item {
        id: entryKeys

        Keys.onReturnPressed: event => {
            if (listView.currentItem)
                listView.currentItem.acceptSelection()
            else
                event.accepted = false
        }
    }

    ListView {
        id: listView

        objectName: "completionList"
        currentIndex: 0
        anchors.fill: parent
        implicitWidth: 150
        model: autoCompleteModel
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: entry

            required property var modelData
            required property int index

            text: entry.modelData ? entry.modelData.name : ""
            width: ListView.view ? ListView.view.width : 0
            highlighted: ListView.isCurrentItem

            contentItem: Text {
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }

            // Taken before the text changes: the new filter may release this entry.
            function acceptSelection() {
                const target = popup
                target.acceptSelection(entry.text)
                target.close()
            }

            Keys.onReturnPressed: entry.acceptSelection()
            onClicked: entry.acceptSelection()
        }
    }
}
