import QtQuick
import FusionTweaks
import app.components
import zel.automation

// One statement row of a sequence view: the editor of its command, created only while the row
// lies in the visible part of its scrolling view (else a placeholder of the editor's last
// height), the drop zone after the statement with its cursor, the selected and running state,
// and its part in rubber-band selection.
Item {
    id: row

    property bool fixed: false
    required property Statement modelData
    readonly property Statement statement: row.modelData
    required property int index
    required property int availableWidth
    property Program program: null
    property Sequence sequence: null
    readonly property bool activeStatement: row.program !== null
                                            && row.program.currentStatement === row.statement
    property bool parentIsSelected: false
    // A row outside any sequence (a blueprint of the statement menu) is never selected, also
    // while the selection is empty.
    readonly property bool statementIsSelected: row.sequence !== null
                                                && StatementTreeSelection.sequence === row.sequence
                                                && StatementTreeSelection.firstIndex <= row.index
                                                && row.index <= StatementTreeSelection.lastIndex
    readonly property bool selected: row.statementIsSelected || row.parentIsSelected
    property var subSequenceDelegates: []
    readonly property real zoom: row.HierarchyProperties.scale

    signal doubleClicked()

    implicitWidth: contentsLoader.item ? contentsLoader.item.implicitWidth : 64
    implicitHeight: contentsLoader.item
                    ? contentsLoader.item.implicitHeight
                    : Math.max(row.statement ? row.statement.implicitHeight : 0,
                               Statements.lineHeight) * row.zoom

    // Gives the loader the editor of the statement's command; an active loader makes it at once,
    // an inactive one keeps it for the next time the row shows.
    function loadStatement() {
        // A statement that went (its sequence is being destroyed) takes its editor with it.
        if (!row.statement) {
            contentsLoader.source = ""
            return
        }
        const name = Statements.getComponent(row.statement.command)
        contentsLoader.setSource(Qt.resolvedUrl(name + ".qml"), {
            statement: row.statement,
            active: Qt.binding(() => row.activeStatement),
            availableWidth: Qt.binding(() => row.availableWidth),
            index: Qt.binding(() => row.index),
            sequence: row.sequence,
            program: row.program,
            statementDelegate: row
        })
    }

    // The rectangle `selRect` (row coordinates) selects the row when it covers it to within 5
    // units on every side, and else reaches the sequences nested in it.
    function select(selModel, selRect) {
        const left = Math.min(selRect.x, selRect.x + selRect.width)
        const right = Math.max(selRect.x, selRect.x + selRect.width)
        const top = Math.min(selRect.y, selRect.y + selRect.height)
        const bottom = Math.max(selRect.y, selRect.y + selRect.height)
        if (left > row.width || top > row.height || right < 0 || bottom < 0)
            return
        if (left <= 5 && top <= 5 && right >= row.width - 5 && bottom >= row.height - 5) {
            selModel.select(row.statement, row.index)
            return
        }
        const views = row.subSequenceDelegates.slice()
        for (const view of views) {
            const r = row.mapToItem(view, left, top, right - left, bottom - top)
            view.select(selModel, Qt.rect(r.x, r.y, r.width, r.height))
        }
    }

    function _renderedChanged() {
        if (observer.rendered) {
            contentsLoader.active = true
            return
        }
        // A drag that started in the editor (or in one nested in it) removes its statements
        // when it ends, from the drag area inside; the editor goes once the drag is over.
        if (row._editorHolds > 0)
            return
        if (contentsLoader.item && row.statement)
            row.statement.implicitHeight = contentsLoader.item.implicitHeight / row.zoom
        contentsLoader.active = false
    }

    // Drags in progress that started inside this row's editor.
    property int _editorHolds: 0

    function _holdEditor(delta) {
        row._editorHolds = Math.max(0, row._editorHolds + delta)
        // Later: the drag's own end may still remove this row, and the timer goes with it.
        if (row._editorHolds === 0)
            holdsReleased.restart()
    }

    // Once complete, so that the editor gets the row's sequence and program as given.
    property bool _complete: false

    onStatementChanged: {
        if (row._complete)
            row.loadStatement()
    }
    Component.onCompleted: {
        row._complete = true
        row.loadStatement()
    }
    Component.onDestruction: contentsLoader.active = false

    StatementDropArea {
        id: botDrop

        objectName: "botDrop"
        sequence: row.sequence
        program: row.program
        insertionIndex: row.index + 1

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: Statements.lineHeightHalf * row.zoom
        anchors.bottomMargin: -(Statements.lineHeightHalf * row.zoom + Statements.lineSpacing)
        x: 0
        width: row.availableWidth
        enabled: !row.fixed
    }

    Timer {
        id: holdsReleased

        interval: 0
        onTriggered: row._renderedChanged()
    }

    Loader {
        id: contentsLoader

        objectName: "contentsLoader"
        asynchronous: false
        active: false
    }

    StatementDropCursor {
        objectName: "botCursor"
        x: 0
        y: row.height - height / 2
        width: row.availableWidth
        visible: botDrop.cursorVisible
    }

    // Only the row's height counts: it reaches far past the row sideways, so that a row left of
    // or right of a view scrolled sideways (by a wider neighbour) keeps its editor, and with it
    // its fields in the Tab chain.
    ViewportObserver {
        id: observer

        objectName: "observer"
        x: -1e5
        width: 2e5
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onRenderedChanged: row._renderedChanged()
    }
}
