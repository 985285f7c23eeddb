import QtQuick
import QtQuick.Templates as T
import app.components

// The note below a value control that says why the text typed into it was not written: shown
// while `reason` is not empty. A popup, so that it lies over whatever is below the control
// instead of moving it. `frameColor` is the red that also frames the refused control.
T.Popup {
    id: note

    property string reason
    property int pixelSize: 12
    readonly property color frameColor: PaletteScheme.dark ? "#FF8A80" : "#B00020"

    y: note.parent ? note.parent.height + 2 : 0
    width: Math.min(noteText.implicitWidth + note.leftPadding + note.rightPadding,
                    Math.max(note.parent ? note.parent.width : 0, 320))
    padding: 4
    visible: note.reason !== "" && (note.parent?.visible ?? false)
    closePolicy: T.Popup.NoAutoClose

    contentItem: Text {
        id: noteText

        objectName: "refusalText"
        // Nothing to lay out while there is no reason: every field has a note.
        text: note.reason === "" ? "" : qsTr("Not written: %1").arg(note.reason)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: note.pixelSize
        color: note.palette.toolTipText
    }

    background: Rectangle {
        color: note.palette.toolTipBase
        border.color: note.frameColor
        radius: 2
    }
}
