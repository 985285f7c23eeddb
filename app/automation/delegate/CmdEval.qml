import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// A script taken as it stands into the program's generated JavaScript. The icon and the word
// stay level with the script's first line however many lines it has.
StatementSimple {
    id: cmdEval

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.calculate
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4
    }
    Label {
        objectName: "word"
        text: "EVAL"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 8
    }
    StatementMultilineExpressionEditor {
        objectName: "scriptField"
        target: cmdEval.statement ? cmdEval.statement.parameters : null
        property: "script"
        placeholderText: "Script"
    }
}
