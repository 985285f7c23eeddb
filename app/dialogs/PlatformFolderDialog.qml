import QtQuick.Dialogs

// The platform's folder chooser that ZelDialogs opens.
FolderDialog {}
