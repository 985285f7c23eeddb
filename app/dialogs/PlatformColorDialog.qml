import QtQuick.Dialogs

// The platform's colour chooser that ZelDialogs opens.
ColorDialog {
    title: "Select a color"
}
