import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.propertyeditor

// The content of the hardware, calculations and triggers pages: one object list editor in a
// clipping area that flicks only where the content is larger and shows a vertical bar; the
// column stands 10 pixels from the edges.
Flickable {
    id: flickable

    required property var model
    required property var hints

    clip: true
    flickableDirection: Flickable.AutoFlickIfNeeded
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: column.width + 20
    contentHeight: column.height + 20

    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column

        x: 10
        y: 10
        width: flickable.width - 20

        ListEditor {
            Layout.fillWidth: true
            model: flickable.model
            hints: flickable.hints
        }
    }
}
