import QtQuick
import app.dialogs

// A window to open the about box on and to open help windows from.
Rectangle {
    id: scene
    width: 1000
    height: 700
    color: "#d0d0d0"

    function openAbout() {
        return ZelDialogs.showAboutPage(scene)
    }

    function openHelp(link) {
        return ZelDialogs.showHelpDialog(scene, "Help", link)
    }
}
