import QtQuick
import QtQuick.Controls.Fusion.impl
import FusionTweaks
import zel.core
import zel.color
import zel.utils
import app.components
import app.core
import app.icons

// The one-line field that shows a parameter's value as its GUI data formats it and lets the
// operator type a new one. While the field has active focus its text is detached from the
// value, so incoming values never disturb typing; leaving the field links it again. Enter
// applies, Escape restores, and a focus loss applies only with `acceptOnFocusLoss` and never
// to a parameter that a binding, controller or timer drives. The background is tinted while a
// controller holds the parameter at its setpoint; a `sync` glyph marks an active value source.
// Text that gives no value ("1,5" where the comma is no decimal separator, an emptied field)
// writes nothing: the field shows the value again, framed red, with the reason in a note below
// it until the field is entered again.
// A value that no longer comes from its instrument (see ParamGuiData.stale) is greyed, and
// hovering the field tells why and when a value was last read.
// The controller list is only read, never created, so showing a parameter attaches nothing
// but its GUI data.
TextField {
    id: control

    required property Parameter param
    readonly property ParamGuiData guiData: control.param
                                            ? control.param.createComponent(Parameter.CID_Gui)
                                            : null
    // componentCount first: a controller list attached later runs the lookup again.
    readonly property ControllerList controllerList: control.param
                                                     && control.param.componentCount !== 0
                                                     ? control.param.getComponent(
                                                           Parameter.CID_ControllerList)
                                                     : null
    readonly property bool setpointControl: control.controllerList
                                            ? control.controllerList.controlledAtSetpoint
                                            : false
    property string displayText: control.guiData ? control.guiData.display : ""
    readonly property bool stale: control.guiData ? control.guiData.stale : false
    readonly property string staleNote: control.stale ? control.guiData.staleReason : ""
    property bool acceptOnFocusLoss: false
    property bool showUnit: true
    property bool _ignoreFocusLoss: false
    // Why the last text applied was not written; empty after a write.
    property string refusal: ""
    readonly property color _refusalColor: refusalNote.frameColor
    // The plant state sits in a module above this one: looked up at run time.
    readonly property QtObject _systemState: ZelQml.singleton("app.systemstate",
                                                              "SystemStateProvider")

    text: control.displayText
    readOnly: control.guiData !== null
              && (control.guiData.readOnly || !control.param.writable
                  || !AccountManager.activeRole.manualControl
                  || (control._systemState?.automatic === true && control.guiData.readOnlyInAutoMode))
    color: control.stale && !control.activeFocus ? control.palette.placeholderText
                                                 : control.palette.text
    ToolTip.visible: control.staleNote !== "" && control.hovered && !control.activeFocus
    ToolTip.text: control.staleNote
    implicitWidth: Math.max(control.contentWidth + control.leftPadding + control.rightPadding,
                            Math.round(96 * control.font.pixelSize / 12))

    function resetValue() {
        control.text = Qt.binding(() => control.displayText)
    }

    function applyValue() {
        if (control.readOnly || !control.guiData)
            return
        control.refusal = control.guiData.writeDisplay(control.text)
        control.guiData.displayChanged()
    }

    onActiveFocusChanged: {
        if (control.activeFocus) {
            control.refusal = ""
            // The same text keeps cursor and selection; the assignment only detaches it.
            control.text = control.displayText
            return
        }
        if (control.acceptOnFocusLoss && !control._ignoreFocusLoss) {
            if (control.param && control.param.valueSource)
                console.warn("Value is not applied to", control.param.name,
                             "because it is actively controlled.")
            else
                control.applyValue()
        }
        control.resetValue()
    }

    onAccepted: {
        control.applyValue()
        control._ignoreFocusLoss = true
        control.focus = false
        control._ignoreFocusLoss = false
    }

    Keys.onEscapePressed: event => {
        control.resetValue()
        control.focus = false
        event.accepted = true
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 24
        z: -2
        radius: 2
        color: control.setpointControl ? (PaletteScheme.dark ? "#1E5C59" : "#E0F5F4")
                                       : control.palette.base
        border.color: control.readOnly ? control.palette.alternateBase
                                       : control.refusal !== "" ? control._refusalColor
                                       : control.activeFocus
                                         ? Fusion.highlightedOutline(control.palette)
                                         : Fusion.outline(control.palette)

        Rectangle {
            objectName: "focusRing"
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 2
            color: "transparent"
            radius: 1.7
            border.color: Colors.transparent(Fusion.highlightedOutline(control.palette), 40 / 255)
            visible: control.activeFocus
        }

        Rectangle {
            x: 2
            y: 1
            width: parent.width - 4
            height: 1
            color: Fusion.topShadow
        }
    }

    EmbeddedText {
        objectName: "unitLabel"
        z: -1
        // The badge of a controlled value stands in the corner: the unit keeps left of it.
        anchors.rightMargin: sourceGlyph.visible ? sourceGlyph.width : 4
        text: control.guiData ? control.guiData.displayUnit : ""
        visible: control.showUnit && control.guiData !== null && control.guiData.unit !== ""
        // The field's family and size (in points where it has no pixel size), italic while
        // the unit shown is not the parameter's own.
        font: ZelQml.familyAndSize(control.font, control.guiData !== null
                                   && control.guiData.displayUnit !== control.guiData.unit)
    }

    TextIcon {
        id: sourceGlyph

        readonly property bool shown: control.param !== null && control.param.valueSource !== null

        objectName: "sourceGlyph"
        // Laid out only while shown: most fields never show the badge.
        text: sourceGlyph.shown ? MaterialSymbols.sync : ""
        font.pixelSize: 14
        color: control.palette.highlight
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -4
        anchors.rightMargin: -4
        visible: sourceGlyph.shown
    }

    RefusalNote {
        id: refusalNote

        objectName: "refusalNote"
        reason: control.refusal
        pixelSize: control.font.pixelSize > 0 ? control.font.pixelSize : 12
    }
}
