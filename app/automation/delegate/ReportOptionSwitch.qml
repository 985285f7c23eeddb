import QtQuick
import FusionTweaks

// A switch of a report statement's options stored under `key`. While the key is not stored it
// shows what the program does then (`shown`) and writes nothing until toggled; a toggle marks no
// project: the change check finds it.
Switch {
    id: toggle

    required property var parameters
    required property string key
    property bool shown: false

    checked: {
        const value = toggle.parameters ? toggle.parameters[toggle.key] : undefined
        return value === undefined || value === null ? toggle.shown : !!value
    }
    onToggled: toggle.parameters[toggle.key] = toggle.checked
}
