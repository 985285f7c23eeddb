import QtQuick
import FusionTweaks
import app.core
import app.components
import app.icons

// The button of a list row that opens the object menu of the row's item (into a group, copy),
// made on the first click, under the hardware-configuration right. A row without an item has no
// menu to open.
IconFlatButton {
    id: button

    // The row's item; the menu reads it here, as inside the menu `delegate` is the menu's own.
    property QtObject menuTarget: null
    property alias loaderName: menuLoader.objectName

    text: MaterialSymbols.more_vert
    enabled: AccountManager.activeRole.hardwareConfiguration
    onClicked: {
        if (!button.menuTarget)
            return
        menuLoader.active = true
        menuLoader.item.popup()
    }

    Loader {
        id: menuLoader

        active: false
        sourceComponent: ObjectManipulationMenu {
            target: button.menuTarget
        }
    }
}
