import QtQuick
import FusionTweaks

// An entry of a combo box that lists user or role names. Names come from the provider, which
// takes them as they were typed, so they are drawn as plain text, never as markup.
MenuItem {
    id: entry

    required property var modelData
    required property int index
    required property ComboBox box

    width: ListView.view ? ListView.view.width : implicitWidth
    highlighted: entry.box.highlightedIndex === entry.index
    hoverEnabled: entry.box.hoverEnabled
    font.weight: entry.box.currentIndex === entry.index ? Font.DemiBold : Font.Normal

    contentItem: Label {
        text: String(entry.modelData)
        textFormat: Text.PlainText
        font: entry.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
