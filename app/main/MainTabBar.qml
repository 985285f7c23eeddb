import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main window's vertical tab bar: a column of MainTabButtons, one of them checked, that
// scrolls when the window is too low for it. `currentIndex` is the checked button's page.
Rectangle {
    id: bar

    default property alias buttons: column.data
    readonly property int currentIndex: group.checkedButton ? group.checkedButton.index : 0

    color: Qt.darker(bar.palette.dark, 2)
    implicitWidth: column.implicitWidth

    ButtonGroup {
        id: group
        buttons: column.children
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
        }
    }
}
