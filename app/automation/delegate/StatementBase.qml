import QtQuick
import FusionTweaks
import zel.automation

// The root of every statement editor: the statement and its place in the tree, as the row
// hands them over, and what the statement's state makes of the frames: the tooltip, the
// background colour and, for an inactive statement, greyed text.
Item {
    id: base

    required property Statement statement
    required property int availableWidth
    required property int index
    required property Program program
    required property Item statementDelegate

    property string description: ""
    readonly property string toolTip: base.statement && base.statement.error !== ""
                                      ? base.statement.error : base.description
    property bool fixed: false
    property Sequence sequence: null
    property bool active: false
    property color backgroundColor: {
        if (base.statement && base.statement.error !== "")
            return "#ea4a35"
        if (base.statement && base.statement.inactive)
            return base.palette.dark
        return base.palette.window
    }

    // Both branches name the parent's colour: a palette colour bound to undefined resets to the
    // application's default, not to what the parent shows.
    palette.windowText: base.parent
                        ? (base.statement && base.statement.inactive
                           ? base.parent.palette.disabled.windowText
                           : base.parent.palette.windowText)
                        : undefined

    implicitWidth: base.childrenRect.x + base.childrenRect.width
    implicitHeight: base.childrenRect.y + base.childrenRect.height
}
