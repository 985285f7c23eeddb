import QtQuick
import QtQuick.Controls.Fusion
import FusionTweaks

// A drop-down list of the objects of an object list model, each shown by its property
// `textRole`. `currentValue` is the chosen object itself; `objectSelected` reports it on every
// change of the index (null when nothing is chosen). Names come from projects and are drawn as
// plain text.
ComboBox {
    id: control

    required property var objectModel

    signal objectSelected(var obj)

    model: control.objectModel
    textRole: "name"
    // An empty model leaves no current object to read a name from.
    displayText: control.currentValue ? String(control.currentValue[control.textRole] ?? "") : ""

    delegate: ItemDelegate {
        id: entry

        required property var modelData
        required property int index

        text: entry.modelData ? String(entry.modelData[control.textRole] ?? "") : ""
        width: control.width
        highlighted: control.highlightedIndex === entry.index

        contentItem: Text {
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    onCurrentIndexChanged: control.objectSelected(control.currentIndex === -1
                                                  ? null
                                                  : control.objectModel.get(control.currentIndex))
    Component.onCompleted: control.currentIndex = 0
}
