import QtQuick
import FusionTweaks
import app.components
import app.icons

// Text that documents the program and produces no code. Its green stays whether the statement
// is inactive or has an error; only the highlight of a selected or running row covers it.
StatementSimple {
    id: cmdComment

    backgroundColor: "#4000FF00"

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.notes
    }
    Label {
        text: "COMMENT"
    }
    StatementTextArea {
        id: area

        objectName: "descArea"
        placeholderText: "Any text describing your program"
        text: cmdComment.statement && cmdComment.statement.parameters.desc != null
              ? "" + cmdComment.statement.parameters.desc : ""

        // The area reads CR LF and lone CR as one line break: a stored text that differs from
        // the area's only in its line ends is the same text and is kept as stored.
        onEditingFinished: {
            if (!cmdComment.statement)
                return
            const desc = cmdComment.statement.parameters.desc
            const shownText = desc != null ? ("" + desc).replace(/\r\n?/g, "\n") : ""
            if (area.text !== shownText)
                cmdComment.statement.parameters.desc = area.text
        }
    }
}
