import QtQuick
import FusionTweaks
import app.components
import app.icons

// REPORT_CLEAR: empties the report being built. Nothing to edit.
StatementSimple {
    id: editor

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.summarize
    }

    Label {
        objectName: "commandLabel"
        text: qsTr("REPORT CLEAR")
    }
}
