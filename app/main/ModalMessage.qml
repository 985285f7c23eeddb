import QtQuick
import QtQuick.Controls

// A modal text in the middle of the window that neither an outside click nor Escape closes;
// it destroys itself once closed.
Popup {
    id: popup

    property string text

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose

    Label {
        text: popup.text
        textFormat: Text.PlainText
    }

    onClosed: popup.destroy()
}
