pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import doc.help

// One property of `target` in one row: the common ground of every property editor. It finds
// the property's hints in the class descriptions (unless the creator hands them over with
// `propertyData`), labels the row with their `desc`, shows their `toolTip` while the pointer is
// over the row, and writes through `write`. Used alone it is the read-only view of a value that
// no editor handles: the value and its type.
RowLayout {
    id: base

    property QtObject target
    property string property
    property string type: propertyData?.type ?? ""
    property var propertyData
    property string overlayType
    property var hints: propertyData?.hints
                        ?? ClassDescriptions.propertyHintsFor(base.target, base.property,
                                                              base.overlayType)
    readonly property string description: typeof hints?.desc === "string" && hints.desc !== ""
                                          ? hints.desc : base.property
    property bool editable: propertyData?.writable ?? true
    property bool installToolTip: true
    property bool modifiesProject: true
    // What the rows below the label show; editors with a control of their own hide these.
    property bool showLabel: true
    property bool showValue: true
    readonly property var value: base.target ? base.target[base.property] : undefined

    // Writes `newValue` unless the property already holds it; a write marks the project
    // modified unless the edits are no project change. True when something was written.
    function write(newValue) {
        if (!base.target || base.target[base.property] === newValue)
            return false
        base.target[base.property] = newValue
        if (base.modifiesProject)
            ProjectManager.setShouldSave()
        return true
    }

    ToolTip.visible: base.installToolTip && !!base.hints?.toolTip && hover.hovered
    ToolTip.text: base.hints?.toolTip ?? ""

    HoverHandler {
        id: hover
    }

    Label {
        visible: base.showLabel
        text: base.description
        AlignmentGroup.preferredMargin: visible ? implicitWidth : 0
        Layout.preferredWidth: AlignmentGroup.margin
    }

    Label {
        visible: base.showValue
        text: {
            const v = base.value
            if (v === undefined || v === null)
                return ""
            return (typeof v === "number" ? v.toFixed(2) : String(v)) + " (" + base.type + ")"
        }
    }
}
