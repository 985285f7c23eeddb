pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import zel.math
import zel.utils
import doc.help

// One property of `target` in one row: the common ground of every property editor. It finds
// the property's type, record and hints itself when its creator hands none, labels the row with
// the hints' `desc` in the aligned label column, shows their `toolTip` while the pointer is over
// the row, and writes through `write`. Used alone it is the read-only view of a value that no
// editor handles: the value as the program formats it and its type, "0.00 [double]".
// A row layout rather than a control: the editors extend it with their controls beside the label.
RowLayout {
    id: base

    property QtObject target
    property string property
    property var propertyData: base.target && base.property !== ""
                               ? ZelQml.propertyData(base.target, base.property) : ({})
    property string type: base.target && base.property !== ""
                          ? ZelQml.typeOfProperty(base.target, base.property) : ""
    property string overlayType
    property var hints: ClassDescriptions.propertyHintsFor(base.target, base.property,
                                                           base.overlayType)
    readonly property string description: typeof hints?.desc === "string" && hints.desc !== ""
                                          ? hints.desc : base.property
    property bool editable: base.propertyData?.writable ?? true
    property bool installToolTip: true
    property bool modifiesProject: true
    // What the rows below the label show; editors with a control of their own hide these.
    property bool showLabel: true
    property bool showValue: true
    readonly property var value: base.target ? base.target[base.property] : undefined

    // Writes `newValue` unless the property already holds it (strictly: a new array is always
    // written); a write marks the project modified unless the edits are no project change.
    // A file the person gives outside the documents folder is one the person takes for the
    // project (hint `confirmsFolder`: the target's function that names the folder a value
    // would need confirmed), before it is written, so that it is never refused.
    // True when something was written.
    function write(newValue) {
        if (!base.target || base.target[base.property] === newValue)
            return false
        const confirms = base.hints?.confirmsFolder
        if (typeof confirms === "string" && typeof base.target[confirms] === "function") {
            const folder = base.target[confirms](newValue)
            if (folder)
                ConfirmedFolders.confirm(folder)
        }
        base.target[base.property] = newValue
        if (base.modifiesProject)
            ProjectManager.setShouldSave()
        return true
    }

    HoverHandler {
        id: hover
    }

    // The tip is read once: a later change of the hints does not reach a row already shown.
    Component.onCompleted: {
        const tip = base.hints?.toolTip
        if (!base.installToolTip || typeof tip !== "string" || tip === "")
            return
        base.ToolTip.text = tip
        base.ToolTip.visible = Qt.binding(() => hover.hovered)
    }

    Label {
        objectName: "propertyEditLabel"
        visible: base.showLabel
        text: base.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        AlignmentGroup.preferredMargin: visible ? implicitWidth : 0
        Layout.preferredWidth: AlignmentGroup.margin
    }

    Label {
        objectName: "propertyEditValue"
        visible: base.showValue
        textFormat: Text.PlainText
        text: base.target ? ZelMath.format(base.value) + " [" + base.type + "]" : ""
    }
}
