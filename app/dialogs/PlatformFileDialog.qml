import QtQuick.Dialogs

// The platform's file dialog that ZelDialogs opens where the platform has one.
FileDialog {}
