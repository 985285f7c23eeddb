import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.flowsheet

// The side panel of a focused text box in Edit mode: its name, label switches and additional
// parameters, and its removal.
ElementPopup {
    id: popup

    scrollName: "textBoxPopupScroll"

    LabelSettings {
        Layout.fillWidth: true
        goalItem: popup.goalItem
    }

    ParameterSettings {
        Layout.fillWidth: true
        goalItem: popup.goalItem
    }

    // Keeps the button clear of the last entry when scrolled to the end.
    Rectangle {
        objectName: "deleteGap"
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        color: popup.palette.window
    }

    Item {
        Layout.fillHeight: true
    }

    ElementDeleteButton {
        goalItem: popup.goalItem
    }
}
