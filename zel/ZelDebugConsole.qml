import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel

// The engineers' script console: a drawer from the top edge with the debug log above one input
// line. A line runs in the parameter context's script engine; the command goes to the log under
// ">" and its result under "<", so both land in every log view and log file. The host decides
// through `enabled` who may open it.
Drawer {
    id: drawer

    edge: Qt.TopEdge
    width: parent ? parent.width : 0
    height: parent ? Math.round(parent.height * 0.7) : 0
    dragMargin: 0
    font.family: "DejaVu Sans Mono"
    font.pixelSize: 14

    background: Rectangle {
        color: drawer.palette.base
    }

    // Evaluates one line and logs it and its result.
    function evalHelper(command) {
        ZelQml.log(">", command)
        const result = Context.evalScript(command)
        let reply = "" + result
        try {
            reply += dump(result)
        } catch (e) {
            reply += "\nPretty-print exception: " + e.message + "\n" + e.stack
        }
        ZelQml.log("<", reply)
    }

    // The detail lines of an object of the object model; empty for anything else.
    function dump(result) {
        if (typeof result !== "object" || result === null)
            return ""
        if (result instanceof Parameter)
            return "\n  " + propToString(result)
        if (!(result instanceof QtObject) && !ZelQml.isQObject(result))
            return ""
        let lines = ""
        const names = ZelQml.propertyList(result)
        for (const name of names)
            lines += "\n  " + name.padEnd(15) + " " + propToString(result[name])
        if (result instanceof Item) {
            const children = result.data
            for (let i = 0; i < children.length; ++i)
                lines += "\n  " + ("data[" + i + "]").padEnd(15) + propToString(children[i])
        }
        return lines
    }

    // One line of text for any value; a parameter shows its name, value, unit and range.
    function propToString(value) {
        if (!(value instanceof Parameter))
            return "" + value
        let text = value.name
        if (value.value !== undefined)
            text += " " + value.value
        const unit = value.unit?.value
        if (unit !== undefined)
            text += " " + unit
        const min = value.min?.value
        const max = value.max?.value
        if (min !== undefined || max !== undefined)
            text += " (" + min + " .. " + max + ")"
        return text.trim()
    }

    Shortcut {
        sequences: ["`", "F12"]
        context: Qt.WindowShortcut
        enabled: drawer.enabled
        onActivated: drawer.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ZelDebugLogView {
            objectName: "log"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                objectName: "prompt"
                text: ">"
            }

            TextInput {
                id: input
                objectName: "input"

                property var history: []
                property int historyIndex: 0

                Layout.fillWidth: true
                font: drawer.font
                color: drawer.palette.text
                focus: true

                onAccepted: {
                    drawer.evalHelper(text)
                    history = history.concat([text])
                    historyIndex = history.length
                    text = ""
                }
                Keys.onUpPressed: {
                    if (historyIndex > 0) {
                        --historyIndex
                        text = history[historyIndex]
                    }
                }
                Keys.onDownPressed: {
                    if (historyIndex < history.length - 1) {
                        ++historyIndex
                        text = history[historyIndex]
                    }
                }
            }
        }
    }
}
