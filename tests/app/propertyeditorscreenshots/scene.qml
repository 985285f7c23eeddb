import QtQuick
import FusionTweaks
import app.core
import app.propertyeditor
import zel.serialize
import doc.help

// One property editor at a time over a real object: the program's own classes as its start-up
// builds them from their templates, or the system configuration.
Rectangle {
    id: scene

    property Item editor: null
    property QtObject target: null

    width: 900
    height: 980
    color: palette.window

    Component {
        id: editorComponent
        PropertyEditor {
            x: 10
            y: 10
            width: 860
        }
    }

    function show(kind) {
        if (scene.editor)
            scene.editor.destroy()
        scene.editor = null
        if (kind === "Config") {
            scene.target = Config
        } else {
            // No test reaches another address: a coupler made here talks to this machine.
            Config.fieldbusCouplerHost = "127.0.0.1"
            const template = ClassDescriptions.objectHintsForName(kind)._create
            scene.target = JsonContext.newContext().constructFromJson("", template, scene)
        }
        scene.editor = editorComponent.createObject(scene, { target: scene.target })
        return scene.editor
    }
}
