import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Controls.Fusion.impl
import zel.core
import zel.utils
import app.components
import app.core
import app.dialogs
import app.systemstate

// What the parameter row and the parameter delegate know of their parameter, and the value
// controls they load: one place for the rule that decides whether the value may be written,
// the control chosen by the kind of the value, the control-status text and the write path, so
// that the two rows cannot come to differ in them. Each row makes one, hands it its own text
// colour and exposes its properties as its own; the labels and the control-status button of a
// row take it as `row` (and so are not named here, which would make the types depend on each
// other).
QtObject {
    id: root

    property bool showControlStatus: false
    property bool showDescription: true
    property bool allowEditing: AccountManager.activeRole.manualControl
    property int fontPixelSize: 12
    property int fontPixelSizeSmall: Math.trunc(root.fontPixelSize * 10 / 12)
    property int controlWidth: root.fontPixelSize * 8
    // The row's own palette colour: an object without a window has no palette to take it from.
    property color textColor
    property bool colorLabels: true
    property bool acceptOnFocusLoss: false
    property Parameter param: null
    // An editing row has room for a long value (twelve digits and a unit): its text field widens
    // rather than cutting it.
    property bool fieldTakesValueWidth: false
    // A text value is drawn until the row is entered, which then makes its field: for rows made
    // by the hundred, of which a person edits a few.
    property bool fieldWhenEntered: false

    readonly property ParamGuiData guiData: root.param
                                            ? root.param.createComponent(Parameter.CID_Gui)
                                            : null
    // componentCount first: an enumeration attached later runs the lookup again.
    readonly property EnumComponent enumComponent: root.param && root.param.componentCount !== 0
                                                   ? root.param.getComponent(Parameter.CID_Enum)
                                                   : null
    readonly property bool hasDescription: root.guiData !== null
                                           && root.guiData.description !== ""
    // Nothing is writable without a parameter. GUI data exists only with one, so the first two
    // tests agree; the parameter is asked first so that no row relies on that.
    readonly property bool writable: root.param !== null
                                     && root.guiData !== null
                                     && root.param.writable
                                     && !root.guiData.readOnly
                                     && root.allowEditing
                                     && !(SystemStateProvider.automatic
                                          && root.guiData.readOnlyInAutoMode)

    // The control for the kind of the value; the same component keeps the loaded control.
    readonly property Component controlComponent: !root.param
                                                  ? null
                                                  : typeof root.param.poll === "boolean"
                                                    ? root.switchComponent
                                                    : root.enumComponent
                                                      ? root.enumFieldComponent
                                                      : root.fieldWhenEntered
                                                        ? root.fieldFaceComponent
                                                        : root.textFieldComponent

    // "f(x)" per binding, "time" for the timer (the driving one bold), then the controller
    // roles, joined by commas; gathered only while the row shows control status, the only place
    // it is shown, so that a row made without it reads none of the sources.
    readonly property string controlStatusText: {
        const p = root.param
        if (!p || !root.showControlStatus)
            return ""
        const entries = []
        const sources = p.valueSources
        const current = p.valueSource
        for (let i = 0; i < sources.length; ++i) {
            const className = ZelQml.objectClassName(sources[i])
            let entry = className === "zel::Binding" ? "f(x)"
                                                     : className === "zel::TimerComponent"
                                                       ? "time" : ""
            if (entry === "")
                continue
            entries.push(sources[i] === current ? "<b>" + entry + "</b>" : entry)
        }
        const list = p.optionalControllerList
        if (list) {
            const states = list.stateString
            for (let i = 0; i < states.length; ++i)
                entries.push(states[i])
        }
        return entries.join(",")
    }

    // Why the last write, typed or stored at load, did not reach the device; empty once a write
    // has gone.
    readonly property string writeNote: {
        const error = root.param ? root.param.writeError : ""
        return error === "" ? "" : error.charAt(0).toUpperCase() + error.slice(1)
    }
    // Why the value may no longer be the instrument's (see ParamGuiData.stale); empty while it is.
    readonly property string staleNote: root.guiData && root.guiData.stale
                                        ? root.guiData.staleReason : ""
    // What hovering the value control tells: the two notes above, else the parameter's name.
    // Put together without arrays: every row made evaluates it, most with neither note.
    readonly property string controlNote: {
        const write = root.writeNote
        const stale = root.staleNote
        if (write !== "" && stale !== "")
            return write + "\n" + stale
        if (write !== "" || stale !== "")
            return write + stale
        return root.param ? root.param.name : ""
    }

    signal accepted()

    function writeValue(val, control) {
        if (!root.param)
            return
        root.param.value = val
        // Every control bound to `poll` reads it again, so a write that was not taken over
        // shows the actual value at once.
        root.param.pollChanged()
        root.sayIfRefused(control)
        root.accepted()
    }

    // A write the parameter refused (its device not connected) leaves the control showing the
    // instrument's value; the control says why at once, as a typed field does below itself.
    function sayIfRefused(control) {
        if (control && root.writeNote !== "")
            control.ToolTip.show(root.controlNote, 5000)
    }

    function escaped(text) {
        return String(text ?? "").replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                 .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    function openProperties(parent) {
        if (root.param)
            ZelDialogs.showParameterPropertiesDialog(parent, root.param)
    }

    readonly property Component textFieldComponent: Component {
        ParameterTextField {
            id: textField

            objectName: "textField"
            font.pixelSize: root.fontPixelSize
            width: root.fieldTakesValueWidth ? Math.max(root.controlWidth, implicitWidth)
                                             : root.controlWidth
            focus: true
            param: root.param
            readOnly: !root.writable
            acceptOnFocusLoss: root.acceptOnFocusLoss
            // Hovering tells why a write did not go or the value is greyed, on every platform.
            hoverEnabled: true
            ToolTip.visible: textField.hovered && root.param !== null
            ToolTip.text: root.controlNote
        }
    }

    readonly property Component fieldFaceComponent: Component {
        ParameterFieldFace {
            objectName: "fieldFace"
            width: root.fieldTakesValueWidth ? Math.max(root.controlWidth, implicitWidth)
                                             : root.controlWidth
            param: root.param
            guiData: root.guiData
            readOnly: !root.writable
            pixelSize: root.fontPixelSize
            field: root.textFieldComponent
        }
    }

    readonly property Component enumFieldComponent: Component {
        Item {
            objectName: "enumField"
            width: root.controlWidth
            implicitWidth: control.implicitWidth
            implicitHeight: control.implicitHeight

            ComboBox {
                id: control

                objectName: "enumCombo"
                font.pixelSize: root.fontPixelSize
                width: control.popup.visible ? control.implicitWidth : parent.width
                focus: true
                model: root.enumComponent ? root.enumComponent.keyValueModel : null
                currentIndex: root.enumComponent ? root.enumComponent.currentModelIndex : -1
                implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
                enabled: root.writable
                // Greyed as a stale text field is.
                opacity: root.staleNote !== "" ? 0.5 : 1
                valueRole: "key"
                textRole: root.enumComponent
                          && root.enumComponent.keyField === root.enumComponent.valueField
                          ? "value" : "keyValue"
                // Hovering tells why a write did not go or the value is greyed, on every platform.
                hoverEnabled: true
                ToolTip.visible: control.hovered && root.param !== null
                ToolTip.text: root.controlNote
                // Entry texts come from tables of the project: plain text only.
                delegate: MenuItem {
                    id: entry

                    required property int index
                    required property var model

                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: entry.model[control.textRole] ?? ""
                    font: control.font
                    highlighted: control.highlightedIndex === entry.index
                    hoverEnabled: control.hoverEnabled
                    contentItem: Text {
                        text: entry.text
                        textFormat: Text.PlainText
                        font: entry.font
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: entry.highlighted ? Fusion.highlightedText(entry.palette)
                                                 : entry.palette.text
                    }
                }
                onActivated: index => {
                    if (!root.param)
                        return
                    root.param.value = control.valueAt(index)
                    // The choice shows what the parameter holds, also after a refused write.
                    control.currentIndex = Qt.binding(() => root.enumComponent
                                                      ? root.enumComponent.currentModelIndex : -1)
                    root.sayIfRefused(control)
                }
            }
        }
    }

    readonly property Component switchComponent: Component {
        Switch {
            id: toggle

            objectName: "switch"
            font.pixelSize: root.fontPixelSize
            checked: root.param !== null && root.param.poll === true
            enabled: root.writable
            // Greyed as a stale text field is.
            opacity: root.staleNote !== "" ? 0.5 : 1
            // Hovering tells why a write did not go or the value is greyed, on every platform.
            hoverEnabled: true
            ToolTip.visible: toggle.hovered && root.param !== null
            ToolTip.text: root.controlNote
            onToggled: root.writeValue(toggle.checked, toggle)
        }
    }
}
