import QtQuick
import FusionTweaks

// A scroll area whose bars show for as long as the content overflows in their direction, never
// only on hover. A flickable reports the end of its own drags and flicks but not of scrolling
// done by a bar, so the release of a bar is reported as the end of a movement as well: users
// that keep the scroll position on movementEnded learn of both. With followFocus the area
// scrolls to the item inside it that takes the keyboard's focus, as Tab moves it out of sight.
Flickable {
    id: flickable

    property bool followFocus: false

    boundsBehavior: Flickable.StopAtBounds
    maximumFlickVelocity: 4000

    function showFocusedItem() {
        const window = flickable.Window.window
        const focused = window ? window.activeFocusItem : null
        let inside = false
        for (let item = focused; item && !inside; item = item.parent)
            inside = item === flickable.contentItem
        if (!inside)
            return
        const r = focused.mapToItem(flickable.contentItem, 0, 0, focused.width, focused.height)
        const fit = (start, size, view, position, content) => {
            let wanted = position
            if (start + size > position + view)
                wanted = start + size - view
            if (start < wanted)
                wanted = start
            return Math.max(0, Math.min(wanted, content - view))
        }
        flickable.contentX = fit(r.x, r.width, flickable.width, flickable.contentX,
                                 flickable.contentWidth)
        flickable.contentY = fit(r.y, r.height, flickable.height, flickable.contentY,
                                 flickable.contentHeight)
    }

    Connections {
        target: flickable.followFocus ? flickable.Window.window : null

        function onActiveFocusItemChanged() {
            flickable.showFocusedItem()
        }
    }

    ScrollBar.vertical: ScrollBar {
        policy: flickable.visibleArea.heightRatio >= 1 ? ScrollBar.AlwaysOff : ScrollBar.AlwaysOn
        onPressedChanged: {
            if (!pressed)
                flickable.movementEnded()
        }
    }
    ScrollBar.horizontal: ScrollBar {
        policy: flickable.visibleArea.widthRatio >= 1 ? ScrollBar.AlwaysOff : ScrollBar.AlwaysOn
        onPressedChanged: {
            if (!pressed)
                flickable.movementEnded()
        }
    }
}
