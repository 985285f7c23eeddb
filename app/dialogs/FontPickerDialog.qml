import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components

// One font family out of those installed, or the default font (the empty name): each entry is
// drawn in its own family. The opener's family is current and centred once the dialog shows;
// a family that is not installed stays chosen until the user clicks another.
DialogBase {
    id: root

    // The chosen family; empty for the default font.
    required property string selectedFont

    readonly property string defaultFontFamily: Qt.font({ pointSize: 10 }).family
    readonly property string defaultFontFamilyDisplay: "(Default Font: " + root.defaultFontFamily
                                                       + ")"
    // The installed families in the order the system reports them.
    property var families: Qt.fontFamilies()
    // The entry of the opener's family, -1 when there is none to show.
    property int openingIndex: -1

    modal: true
    title: "Select a font"
    standardButtons: Dialog.Ok | Dialog.Cancel

    // Before it opens the list has no size of its own to centre in.
    onOpened: {
        if (root.openingIndex !== -1)
            lv.positionViewAtIndex(root.openingIndex, ListView.Center)
    }

    ColumnLayout {
        Label {
            objectName: "fontLabel"
            Layout.maximumWidth: lv.implicitWidth
            elide: Text.ElideRight
            // Family names come from projects: never markup.
            textFormat: Text.PlainText
            text: root.selectedFont !== "" ? root.selectedFont : root.defaultFontFamilyDisplay
        }

        ListView {
            id: lv
            objectName: "fontList"
            implicitWidth: 300
            implicitHeight: 600
            clip: true
            model: [root.defaultFontFamilyDisplay].concat(root.families)

            ScrollBar.vertical: ScrollBar {
                objectName: "fontScrollBar"
                policy: ScrollBar.AlwaysOn
            }

            delegate: ItemDelegate {
                id: entry

                required property string modelData
                required property int index

                width: lv.width
                text: entry.modelData
                font.family: entry.index === 0 ? root.defaultFontFamily : entry.modelData
                highlighted: ListView.isCurrentItem
                onClicked: {
                    lv.currentIndex = entry.index
                    root.selectedFont = entry.index === 0 ? "" : entry.modelData
                }
            }

            Component.onCompleted: {
                if (root.selectedFont === "") {
                    lv.currentIndex = 0
                    return
                }
                const found = lv.model.indexOf(root.selectedFont)
                if (found === -1) {
                    // A view with entries makes its first one current on its own.
                    lv.currentIndex = -1
                    return
                }
                root.openingIndex = found
                lv.currentIndex = found
                lv.positionViewAtIndex(found, ListView.Center)
            }
        }
    }
}
