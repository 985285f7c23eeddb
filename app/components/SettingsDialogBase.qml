pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components

// The frame of the multi-page settings dialogs: page titles on the left, the selected page on
// the right. Every item declared inside becomes a page, in order. Modal, resizable, closed by its
// one Close button, and destroyed when it closes; the pages apply their edits themselves.
DialogBase {
    id: dialog

    property var tabModel
    default property alias stackData: stack.data
    property alias currentIndex: settingsSection.currentIndex

    modal: true
    standardButtons: Dialog.Close
    resizable: true
    minimumWidth: 600
    minimumHeight: 400
    // What the title list grows beyond its 100 pixels the dialog grows too, so that the pages
    // keep their room; never wider than the window.
    width: Math.min(600 + settingsSection.width - 100,
                    dialog.parent ? Math.max(600, dialog.parent.width) : Number.POSITIVE_INFINITY)
    height: 600

    onClosed: dialog.destroy()

    RowLayout {
        anchors.fill: parent

        ListView {
            id: settingsSection

            // The widest title's delegate: a list of 100 pixels cut "System & Users".
            property real widestTitle: 0

            Layout.preferredWidth: Math.max(100, Math.ceil(settingsSection.widestTitle))
            Layout.fillHeight: true
            model: dialog.tabModel

            delegate: ItemDelegate {
                required property string modelData
                required property int index

                text: modelData
                width: settingsSection.width
                highlighted: ListView.isCurrentItem
                onClicked: settingsSection.currentIndex = index
            }
        }

        // The row sees only the holder: the pages' own layout sizes stay inside the stack.
        Item {
            id: stackHolder

            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: stack.implicitWidth
            implicitHeight: stack.implicitHeight

            StackLayout {
                id: stack

                anchors.fill: parent
                currentIndex: settingsSection.currentIndex
            }
        }

        // The titles measured as the list shows them, made with the dialog: the list makes its
        // delegates only once shown, and the dialog has its width before it opens. Hidden, it
        // takes no place in the row.
        Item {
            visible: false

            Repeater {
                model: dialog.tabModel

                ItemDelegate {
                    id: titleSample

                    required property string modelData

                    text: titleSample.modelData
                    onImplicitWidthChanged: settingsSection.widestTitle = Math.max(
                                                settingsSection.widestTitle,
                                                titleSample.implicitWidth)
                    Component.onCompleted: settingsSection.widestTitle = Math.max(
                                               settingsSection.widestTitle,
                                               titleSample.implicitWidth)
                }
            }
        }
    }
}
