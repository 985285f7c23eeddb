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
    width: 600
    height: 600

    onClosed: dialog.destroy()

    RowLayout {
        anchors.fill: parent

        ListView {
            id: settingsSection

            Layout.preferredWidth: 100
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
    }
}
