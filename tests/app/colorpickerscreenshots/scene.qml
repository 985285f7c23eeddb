import QtQuick
import zel.serialize
import app.core
import app.dialogs

// A window to open the colour picker on, over a project with three custom colours.
Rectangle {
    id: scene
    width: 900
    height: 800
    color: "#d0d0d0"

    function openPicker() {
        Project.colorSaturation = 50
        for (const [name, color] of [["Pump", "#1a237e"], ["", "#ffeb3b"], ["Steam", "#e0e0e0"]])
            Project.colorEntries.append(JsonContext.constructFromJson("ColorEntry",
                                                                      { name: name,
                                                                        color: color }, null))
        return ZelDialogs.showColorPickerDialog(scene, "#336699")
    }

    function darkOf(item) {
        return item.palette.dark
    }

    function windowOf(item) {
        return item.palette.window
    }
}
