import QtQuick
import FusionTweaks
import app.components
import app.icons

// The editor of every command without one of its own: an icon by command and the command text.
// It edits nothing.
StatementSimple {
    id: basic

    readonly property string glyph: {
        switch (basic.statement ? basic.statement.command : "") {
        case "LOG START":
        case "LOG STOP":
            return MaterialSymbols.note
        case "STOP":
            return MaterialSymbols.stop
        case "ABORT":
            return MaterialSymbols.error
        default:
            return ""
        }
    }

    TextIcon {
        objectName: "icon"
        text: basic.glyph
        visible: basic.glyph !== ""
    }

    Label {
        objectName: "commandLabel"
        text: basic.statement ? basic.statement.command : ""
    }
}
