import QtQuick
import FusionTweaks as Tweaks

// A parameter's name in its display colour on a rounded field, drawn as plain text, since it
// comes from the project. Without a parameter it shows `textWithoutParameter`.
Tweaks.Label {
    id: label

    required property ParameterRowCore row
    property string textWithoutParameter: qsTr("n/a")

    objectName: "nameLabel"
    font.pixelSize: row.fontPixelSize
    text: row.param ? row.param.name : label.textWithoutParameter
    textFormat: Text.PlainText
    color: row.guiData && row.guiData.color.valid ? row.guiData.color : label.palette.buttonText
    elide: Text.ElideRight
    padding: 1
    background: Rectangle {
        color: label.palette.base
        radius: 4
    }
}
