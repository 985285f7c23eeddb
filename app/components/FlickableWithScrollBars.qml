import QtQuick
import FusionTweaks

// A scroll area whose bars show for as long as the content overflows in their direction, never
// only on hover. A flickable reports the end of its own drags and flicks but not of scrolling
// done by a bar, so the release of a bar is reported as the end of a movement as well: users
// that keep the scroll position on movementEnded learn of both.
Flickable {
    id: flickable

    boundsBehavior: Flickable.StopAtBounds
    maximumFlickVelocity: 4000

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
