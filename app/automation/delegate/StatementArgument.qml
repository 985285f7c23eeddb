import QtQuick
import QtQuick.Layouts
import FusionTweaks

// One named, described argument: its name and an italic description over its expression field.
ColumnLayout {
    id: argument

    required property string name
    required property string description
    required property string placeholderText
    required property var target
    required property string property

    RowLayout {
        Label {
            objectName: "nameLabel"
            // Names and descriptions are project data: never markup that loads anything.
            textFormat: Text.PlainText
            text: argument.name
        }
        Label {
            objectName: "descriptionLabel"
            textFormat: Text.PlainText
            text: argument.description
            font.italic: true
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    StatementExpressionEditor {
        objectName: "editor"
        target: argument.target
        property: argument.property
        placeholderText: argument.placeholderText
    }
}
