import QtQuick
import QtQuick.Controls
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs

// The base of every row of an object list: the item, its index and its list as the list editor
// hands them over, the reordering by drag within the one list, and the guide line that joins the
// first child of the column to what opens beneath it. A derived row places a drag handle on
// `dragTarget`, binds `dragActive` to it and declares its content, which goes into the column.
// A reorder is no project change of its own: the change check of the editors catches it; a
// removal is.
Item {
    id: base

    property QtObject modelObject: null
    property int modelIndex: -1
    property var model: null
    property bool modifiesProject: true
    readonly property alias dragTarget: visual
    property bool dragActive: false
    default property alias childElements: column.data

    implicitWidth: visual.implicitWidth
    implicitHeight: visual.implicitHeight
    AlignmentGroup.mode: AlignmentGroup.Disabled

    // Asks before removing the row's item from its list; the open question, which the caller may
    // answer. `current` reads the row's item when the answer comes. `outsideList`, where given,
    // is what removal means for a row that is in no list; without it such a row removes nothing.
    function askToRemove(question, current, outsideList) {
        return ZelDialogs.showOkCancelDialog(base, qsTr("Delete"), question, () => {
            const item = current()
            if (!item)
                return
            if (base.model) {
                // The item may have moved or gone while the question was open.
                if (base.modelIndex < 0 || base.model.get(base.modelIndex) !== item)
                    return
                base.model.remove(base.modelIndex)
            } else if (outsideList) {
                outsideList(item)
            } else {
                return
            }
            ProjectManager.setShouldSave()
        })
    }

    DropArea {
        objectName: "listDelegateDropArea"
        anchors.fill: parent
        onEntered: drag => {
            const source = drag.source
            // Only an item of this very list, and not its own empty place.
            if (!base.model || !source || source.dragItemModel !== base.model
                    || source.dragItemIndex === base.modelIndex || base.modelIndex < 0)
                return
            base.model.move(source.dragItemIndex, base.modelIndex)
        }
    }

    Item {
        id: visual

        objectName: "listDelegateVisual"
        readonly property int dragItemIndex: base.modelIndex
        readonly property var dragItemModel: base.model

        width: base.width
        height: base.height
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Drag.active: base.dragActive
        Drag.hotSpot.x: 32
        Drag.hotSpot.y: 16
        Drag.source: visual

        // Floats above everything while dragged, clear of the scrolling view's clip, and back
        // into its place, which may now be at another index, when the drag ends.
        states: State {
            when: base.dragActive
            ParentChange {
                target: visual
                parent: visual.Overlay.overlay
            }
        }
        onParentChanged: {
            if (visual.parent === base) {
                visual.x = 0
                visual.y = 0
            }
        }

        Rectangle {
            objectName: "listDelegateGuide"
            visible: column.children.length > 1
            x: 10
            y: column.children.length > 0 ? column.children[0].y + column.children[0].height : 0
            width: 1
            height: Math.max(0, visual.height - y)
            color: base.palette.highlight
            opacity: 0.5
        }

        ColumnLayout {
            id: column

            width: visual.width
            spacing: 0
        }
    }
}
