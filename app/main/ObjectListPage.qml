import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components
import app.propertyeditor
import doc.help

// A page of the main window holding the list editor of one list property: built the first time
// the page shows and kept from then on, in a clipping area that flicks only where the content is
// larger, shows its bars and scrolls to the field that Tab reaches; the column stands 10 pixels
// from the edges. A row wider than the page (a register mapping at 1024 px) widens the column, so
// that the page scrolls sideways to its last buttons instead of cutting them off.
Item {
    id: page

    // The object whose list is edited, and the name of its list property.
    required property QtObject listOwner
    required property string listProperty
    // The object name of the loader that builds the content.
    property alias contentName: content.objectName

    onVisibleChanged: {
        if (visible)
            content.active = true
    }
    Component.onCompleted: {
        if (visible)
            content.active = true
    }

    Loader {
        id: content

        anchors.fill: parent
        active: false
        sourceComponent: FlickableWithScrollBars {
            id: flickable

            clip: true
            followFocus: true
            flickableDirection: Flickable.AutoFlickIfNeeded
            contentWidth: column.width + 20
            contentHeight: column.height + 20

            ColumnLayout {
                id: column

                x: 10
                y: 10
                width: Math.max(flickable.width - 20, implicitWidth)

                ListEditor {
                    Layout.fillWidth: true
                    model: page.listOwner[page.listProperty]
                    hints: ClassDescriptions.propertyHintsFor(page.listOwner, page.listProperty, "")
                }
            }
        }
    }
}
