import QtQuick
import FusionTweaks as Tweaks

// A parameter's description, small and italic under its name; drawn as plain text, since it
// comes from the project.
Tweaks.Label {
    required property ParameterRowCore row

    objectName: "descLabel"
    visible: row.showDescription && text !== ""
    // A font below one pixel does not exist; such a row draws its description at one.
    font.pixelSize: Math.max(1, row.fontPixelSizeSmall)
    font.italic: true
    text: row.guiData ? row.guiData.description : ""
    textFormat: Text.PlainText
    elide: Text.ElideRight
    color: row.textColor
}
