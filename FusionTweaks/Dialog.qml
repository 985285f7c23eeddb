import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Fusion as Fusion

// A modal dialog dims the window behind it; the modeless overlay stays Fusion's.
Fusion.Dialog {
    T.Overlay.modal: Rectangle {
        color: "#60000000"
    }
}
