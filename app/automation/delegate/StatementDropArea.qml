import QtQuick
import app.core
import zel.automation
import zel.core
import zel.serialize

// An insertion position of a statement sequence. It takes drags of statements, whole
// selections, parameter names (each becomes a SET) and program references (a CALL), moves the
// selection's cursor here on entry and on hover, and inserts what is dropped. A move is checked
// at the drop: onto its own place or into its own body it is refused and nothing changes.
DropArea {
    id: zone

    required property Sequence sequence
    required property Program program
    required property int insertionIndex
    readonly property bool cursorVisible: (zone.containsDrag && zone._accepted) || hover.hovered
                                          || (StatementTreeSelection.cursorSequence === zone.sequence
                                              && StatementTreeSelection.cursorIndex
                                                 === zone.insertionIndex)
    property bool _accepted: false

    width: 800
    height: Statements.lineHeight

    function _formats(event) {
        return event.formats || []
    }

    function canDrag(drag) {
        const formats = zone._formats(drag)
        return formats.indexOf(MimeType.statement) !== -1
                || formats.indexOf(MimeType.parameters) !== -1
                || formats.indexOf(MimeType.programReference) !== -1
                || formats.indexOf(MimeType.statementSequence) !== -1
    }

    function canDrop(drop) {
        if (drop.proposedAction !== Qt.MoveAction)
            return true
        const source = drop.source
        if (!source || !(source instanceof StatementDragArea))
            return true
        if (zone._formats(drop).indexOf(MimeType.statement) !== -1) {
            const row = source.statementDelegate
            return StatementTreeSelection.canMove(row.sequence, row.index, row.index,
                                                  zone.sequence, zone.insertionIndex)
        }
        return StatementTreeSelection.canMoveSelection(zone.sequence, zone.insertionIndex)
    }

    function _moveCursorHere() {
        StatementTreeSelection.cursorSequence = zone.sequence
        StatementTreeSelection.cursorIndex = zone.insertionIndex
    }

    // The dropped text as JSON, or undefined when it does not parse.
    function _parse(text) {
        try {
            return JSON.parse(text)
        } catch (e) {
            console.warn("[automation] Dropped data is not JSON:", e.message)
            return undefined
        }
    }

    function _dropped(drop) {
        if (!zone.canDrop(drop))
            return
        const formats = zone._formats(drop)
        const action = drop.proposedAction
        if (formats.indexOf(MimeType.statement) !== -1) {
            if (action !== Qt.MoveAction && action !== Qt.CopyAction)
                return
            const json = zone._parse(drop.getDataAsString(MimeType.statement))
            if (json === undefined)
                return
            StatementTreeSelection.paste(zone.sequence, zone.insertionIndex, json)
            ProjectManager.setShouldSave()
            drop.acceptProposedAction()
        } else if (formats.indexOf(MimeType.parameters) !== -1) {
            const names = zone._parse(drop.getDataAsString(MimeType.parameters))
            if (!Array.isArray(names))
                return
            for (let i = names.length - 1; i >= 0; --i) {
                const name = names[i]
                if (typeof name !== "string" || !Context.lookupByName(name))
                    continue
                StatementTreeSelection.paste(zone.sequence, zone.insertionIndex, {
                    "@type": "zel::Statement",
                    "command": "SET",
                    "section": "base",
                    "parameters": { "expr": "", "param": name }
                })
                ProjectManager.setShouldSave()
            }
            drop.acceptProposedAction()
        } else if (formats.indexOf(MimeType.programReference) !== -1) {
            const call = CommandFactory.create("CALL", null)
            if (!call)
                return
            call.parameters.program = drop.getDataAsString(MimeType.programReference)
            const json = JsonContext.toJson(call)
            StatementTreeSelection.paste(zone.sequence, zone.insertionIndex, json)
            ProjectManager.setShouldSave()
            drop.acceptProposedAction()
        } else if (formats.indexOf(MimeType.statementSequence) !== -1) {
            const json = zone._parse(drop.getDataAsString(MimeType.statementSequence))
            if (json === undefined)
                return
            StatementTreeSelection.paste(zone.sequence, zone.insertionIndex, json)
            ProjectManager.setShouldSave()
            drop.acceptProposedAction()
        }
    }

    onEntered: drag => {
        drag.accepted = zone.canDrag(drag)
        zone._accepted = drag.accepted
        if (drag.accepted)
            zone._moveCursorHere()
    }
    onExited: zone._accepted = false
    onDropped: drop => {
        zone._accepted = false
        zone._dropped(drop)
    }

    HoverHandler {
        id: hover

        objectName: "hoverHandler"
        enabled: zone.enabled
        onHoveredChanged: {
            if (hover.hovered)
                zone._moveCursorHere()
        }
    }
}
