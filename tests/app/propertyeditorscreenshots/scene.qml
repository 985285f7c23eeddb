import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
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
    height: 1200
    color: palette.window
    ViewState.state: ViewStateStorage {}

    Component {
        id: editorComponent
        PropertyEditor {
            x: 10
            y: 10
            width: 860
        }
    }

    Component {
        id: tableEditorComponent
        PropertyEditTable {
            x: 10
            y: 10
        }
    }
    Component {
        id: calibrationEditorComponent
        CalibrationFilterEditor {
            x: 10
            y: 10
        }
    }
    Component {
        id: hysteresisEditorComponent
        HysteresisSwitchEditor {
            x: 10
            y: 10
        }
    }

    // The editor shown before is gone from the next frame on; its deletion follows later.
    function clear() {
        if (scene.editor) {
            scene.editor.visible = false
            scene.editor.destroy()
        }
        scene.editor = null
    }

    function make(json) {
        return JsonContext.newContext().constructFromJson("", json, scene)
    }

    // A switch with the ranges LO and HI, each with its setpoint parameter.
    function makeSwitch(crossFade) {
        const hs = make({
            "@type": "zel::HysteresisSwitch", "objectName": "Switch", "crossFade": crossFade,
            "outputs": [
                { "@type": "zel::HysteresisSwitchOutput", "objectName": "LO", "min": 0,
                  "max": 100, "crossLoMin": 0, "crossLoMax": 0, "crossHiMin": 80,
                  "crossHiMax": 100 },
                { "@type": "zel::HysteresisSwitchOutput", "objectName": "HI", "min": 80,
                  "max": 1000, "crossLoMin": 80, "crossLoMax": 100, "crossHiMin": 1000,
                  "crossHiMax": 1000 },
            ],
        })
        hs.outputs.get(0).output = make({ "@type": "zel::Parameter", "name": "LoSetpoint" })
        hs.outputs.get(1).output = make({ "@type": "zel::Parameter", "name": "HiSetpoint" })
        return hs
    }

    // The table, plot and drawing editors that the catalogue attaches below a class's rows.
    function showExtra(kind) {
        scene.clear()
        if (kind === "table") {
            scene.target = make({
                "@type": "zel::BasicTable",
                "model": { "headers": [{ "name": "Flow", "type": 3, "unit": "l/min" },
                                       { "name": "Name", "type": 2 }],
                           "data": [[1.5, "a"], [2, "b"], [3, "c"]] },
            })
            scene.editor = tableEditorComponent.createObject(scene, { target: scene.target.model })
        } else if (kind === "plot") {
            // Points off a straight line; the fit of degree 1 runs between them.
            scene.target = make({ "@type": "zel::FilterCalibration", "degree": 1,
                                  "xdata": [0, 5, 10], "ydata": [0, 8, 10] })
            scene.target.fit()
            scene.editor = calibrationEditorComponent.createObject(scene,
                                                                   { target: scene.target })
        } else {
            scene.target = scene.makeSwitch(kind === "hysteresis crossfade")
            scene.editor = hysteresisEditorComponent.createObject(scene,
                                                                  { target: scene.target })
        }
        return scene.editor
    }

    // The property editor of a class's help image, `width` wide, made as show() makes it.
    function showForHelp(kind, width) {
        scene.clear()
        scene.target = kind === "zel::HysteresisSwitch" ? scene.makeSwitch(false)
                                                        : make(ClassDescriptions.objectHintsForName(kind)._create)
        // With the advanced rows: the image shows every setting the editor has.
        scene.editor = editorComponent.createObject(scene, { target: scene.target, width: width,
                                                             displayAdvanced: true })
        return scene.editor
    }

    // The page of a balance with its parameters named, for a role that may not configure
    // hardware: the lock of each parameter row is disabled.
    function showDevicePage() {
        scene.clear()
        scene.target = make({ "@type": "zel::MettlerToledoMx" })
        scene.target.objectName = "Balance"
        for (const key of scene.target.parmKeys)
            scene.target.parm(key).name = Context.makeUniqueParamName("Balance_" + key)
        AccountManager.activeRole.hardwareConfiguration = false
        scene.editor = editorComponent.createObject(scene, { target: scene.target })
        return scene.editor
    }

    function restoreRights() {
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function show(kind) {
        scene.clear()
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

    Component {
        id: treeComponent
        ListEditor {
            x: 10
            y: 10
            width: 860
        }
    }

    // The hardware tree's list over a group holding a balance whose row is open, and its Add
    // menu open.
    function showTree() {
        scene.clear()
        scene.target = make({ "@type": "zel::ContextGroup", "name": "Plant" })
        const balance = make({ "@type": "zel::SartoriusCubis", "name": "Balance" })
        scene.target.deviceTree.append(balance)
        scene.ViewState.set(balance, "_opened", true)
        scene.editor = treeComponent.createObject(scene, {
            model: scene.target.deviceTree,
            hints: ClassDescriptions.propertyHintsForType("zel::DeviceTree", "deviceTree", "")
        })
        scene.editor.openAddMenu()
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

    function makeClass(className) {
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
            scene.target = scene.makeClass({ filter: "zel::FilterScale", slew: "zel::FilterSlewRate",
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
