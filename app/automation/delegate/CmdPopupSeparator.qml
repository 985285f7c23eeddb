import QtQuick
import FusionTweaks
import app.components
import app.icons

// A horizontal rule in the enclosing popup. It edits nothing.
StatementSimple {
    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.horizontal_rule
        color: Statements.palette.popup
    }
    Label {
        text: qsTr("HORIZONTAL RULE")
    }
}
