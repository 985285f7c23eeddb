import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.propertyeditor

// The custom line style of a drawing statement: a switch that turns it on and, while on, the
// colour, the width and a dashed switch. The colour button edits `color`, bound to the stored
// colour; a pick replaces the binding, is written back in hex form and the binding is restored,
// so that the button follows the stored key again (an undo, for one). The switches mark no
// project: the change check finds them.
RowLayout {
    id: editor

    required property var parms
    property bool initComplete: false
    // A text that names no colour is an invalid colour, shown black; Qt.color() would throw.
    property color boundColor: editor.parms && editor.parms.styleColor
                               ? editor.parms.styleColor : "black"
    property color color: editor.boundColor.valid ? editor.boundColor : "black"

    readonly property bool customStyle: !!(editor.parms && editor.parms.styleValid)

    function shownColor() {
        return editor.boundColor.valid ? editor.boundColor : Qt.rgba(0, 0, 0, 1)
    }

    Component.onCompleted: editor.initComplete = true

    // A change that the binding brought shows the stored key and is not written back: a colour
    // name stays a name. A pick differs from it and is stored as "#rrggbb" ("#aarrggbb" when
    // not opaque).
    onColorChanged: {
        if (!editor.initComplete)
            return
        const picked = String(editor.color)
        if (editor.parms && picked !== String(editor.shownColor())
                && editor.parms.styleColor !== picked)
            editor.parms.styleColor = picked
        editor.color = Qt.binding(() => editor.boundColor.valid ? editor.boundColor : "black")
    }

    // A pick of the colour already shown changes nothing and would leave the binding broken;
    // the stored key takes the button back.
    onBoundColorChanged: {
        if (editor.initComplete)
            editor.color = Qt.binding(() => editor.boundColor.valid ? editor.boundColor : "black")
    }

    Switch {
        objectName: "customSwitch"
        text: qsTr("Custom Style")
        checked: editor.customStyle
        onToggled: {
            if (editor.parms)
                editor.parms.styleValid = checked
        }
    }

    PropertyEditColor {
        objectName: "colorButton"
        target: editor
        property: "color"
        visible: editor.customStyle
    }

    StatementExpressionEditor {
        objectName: "widthField"
        target: editor.parms
        property: "styleLineWidth"
        placeholderText: qsTr("Width")
        visible: editor.customStyle
    }

    Switch {
        objectName: "dashedSwitch"
        text: qsTr("Dashed")
        checked: !!(editor.parms && editor.parms.styleDashed)
        visible: editor.customStyle
        onToggled: {
            if (editor.parms)
                editor.parms.styleDashed = checked
        }
    }
}
