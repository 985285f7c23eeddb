import QtQuick

// A short label drawn inside a text field at its right end, for a unit. The field keeps its
// own text and paddings; the label is drawn over the field's right end in the field's `dark`
// colour. Views give it `text` and, as they need, `visible`, the font and `z`.
Text {
    anchors.right: parent ? parent.right : undefined
    anchors.rightMargin: 4
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    color: palette.dark
}
