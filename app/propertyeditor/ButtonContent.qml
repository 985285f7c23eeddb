import QtQuick

// The text of a highlight-coloured section bar, used as a control's content item: the control's
// text in its font and highlighted-text colour, clear of the control's indicator.
Text {
    id: content

    readonly property Item control: content.parent

    text: content.control?.text ?? ""
    font: content.control ? content.control.font : Qt.application.font
    color: content.control ? content.control.palette.highlightedText : "white"
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    leftPadding: content.control?.indicator ? content.control.indicator.width : 0
}
