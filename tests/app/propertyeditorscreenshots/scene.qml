import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.propertyeditor
import zel.core
import zel.crypto
import zel.serialize
import doc.help

// One property editor at a time over a real object: the program's own classes as its start-up
// builds them from their templates, or the system configuration; or one kind of row editor
// placed directly over the values below or over a real filter.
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

    // The values the row editors show.
    QtObject {
        id: values

        property string label: "Tank 1"
        property string notes: "First line\nSecond line"
        property string expression: "level * 2"
        property double rate: 1536
        property color color: "#20c040"
        property string tileColor: "Button"
        property string fontFamily: ""
        property string file: "/plant/runs/run1.csv"
        property string folder: "/plant/logs"
        property string password: Scrambler.scramble("secret")
    }

    // The editor file, the target ("filter" for a real scaling filter, "slew" for a slew-rate
    // filter) and the property of each kind.
    readonly property var kinds: ({
        "text": ["PropertyEditText", "values", "label"],
        "textarea": ["PropertyEditTextArea", "values", "notes"],
        "expression": ["PropertyEditExpression", "values", "expression"],
        "quantity": ["PropertyEditQuantity", "values", "rate"],
        "bool": ["PropertyEditBool", "calibration", "inverted"],
        "array": ["PropertyEditArray", "calibration", "xdata"],
        "enum": ["PropertyEditEnum", "slew", "curve"],
        "color": ["PropertyEditColor", "values", "color"],
        "projectcolor": ["PropertyEditProjectColor", "values", "tileColor"],
        "font": ["PropertyEditFont", "values", "fontFamily"],
        "filename": ["PropertyEditFileName", "values", "file"],
        "path": ["PropertyEditPath", "values", "folder"],
        "password": ["PropertyEditPassword", "values", "password"],
        "binding": ["PropertyEditText", "filter", "scale"],
    })

    function make(className) {
        const template = ClassDescriptions.objectHintsForName(className)._create
        return JsonContext.newContext().constructFromJson("", template, scene)
    }

    function showKind(kind) {
        // Automation shows only to a role that may configure hardware.
        AccountManager.activeRole.hardwareConfiguration = true
        // Gone from the picture at once; the object itself goes later.
        if (scene.editor) {
            scene.editor.visible = false
            scene.editor.destroy()
        }
        scene.editor = null
        const [file, targetName, property] = scene.kinds[kind]
        if (targetName === "values") {
            scene.target = values
        } else {
            scene.target = scene.make({ filter: "zel::FilterScale", slew: "zel::FilterSlewRate",
                                        calibration: "zel::FilterCalibration" }[targetName])
        }
        if (kind === "binding")
            PropertyBindingHelper.list(scene.target).createBinding("scale").expression = "1 + 1"
        const component = Qt.createComponent("qrc:/app/propertyeditor/" + file + ".qml")
        const properties = { x: 10, y: 10, target: scene.target, property: property }
        if (kind === "quantity")
            properties.hints = { desc: "Data rate", unit: "B/s" }
        if (kind === "textarea" || kind === "path")
            properties.width = 860
        scene.editor = component.createObject(scene, properties)
        return scene.editor
    }
}
