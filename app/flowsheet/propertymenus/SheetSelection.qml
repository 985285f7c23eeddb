pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.flowsheet

// The page a nested-sheet symbol shows. A choice links the page and names the symbol after it;
// while this selector lives the name follows the page's renames, afterwards it keeps its last
// value. The list starts on the linked page and does not follow later changes made elsewhere.
Column {
    id: selection

    required property Symbol goalItem
    readonly property Sheet sheetComponent: selection.goalItem
                                            && selection.goalItem.component instanceof Sheet
                                            ? selection.goalItem.component : null
    // The page chosen here, whose name the symbol's name follows.
    property SheetSpace namingPage: null

    width: parent ? parent.width : implicitWidth

    // Neither the active page nor the symbol's own page can be chosen: a nested sheet never
    // shows the page it lies on.
    function choosable(page) {
        return page !== null && page !== FlowSheet.activeSheetSpace
               && page !== (selection.goalItem ? selection.goalItem.sheetSpace : null)
    }

    Label {
        text: qsTr("Sheet selection")
        font.bold: true
        font.pixelSize: 12
    }

    ComboBox {
        id: combo

        objectName: "sheetCombo"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 30
        model: FlowSheet.allSheetSpaces
        readonly property SheetSpace currentPage: combo.currentIndex >= 0
                                                  ? FlowSheet.allSheetSpaces.get(combo.currentIndex)
                                                  : null
        displayText: combo.currentPage ? combo.currentPage.name : qsTr("Select sheet...")

        Component.onCompleted: {
            const page = selection.sheetComponent ? selection.sheetComponent.sheetSpace : null
            combo.currentIndex = page ? FlowSheet.allSheetSpaces.indexOf(page) : -1
        }

        onActivated: index => {
            const page = FlowSheet.allSheetSpaces.get(index)
            if (!selection.sheetComponent || !selection.goalItem || !page)
                return
            selection.sheetComponent.sheetSpace = page
            selection.namingPage = page
            selection.goalItem.componentName = page.name
            ProjectManager.setShouldSave()
        }

        contentItem: Text {
            leftPadding: 6
            text: combo.displayText
            textFormat: Text.PlainText
            font: combo.font
            color: "black"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            color: "white"
            border.width: 1
            border.color: "black"
        }

        delegate: ItemDelegate {
            id: entry

            required property int index
            required property QtObject object

            objectName: "sheetEntry"
            width: ListView.view ? ListView.view.width : implicitWidth
            text: entry.object ? entry.object.name : ""
            enabled: selection.choosable(entry.object)
            highlighted: combo.highlightedIndex === entry.index
            contentItem: Text {
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.enabled ? entry.palette.text : entry.palette.mid
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    Connections {
        target: selection.namingPage

        function onNameChanged() {
            if (selection.goalItem && selection.namingPage)
                selection.goalItem.componentName = selection.namingPage.name
        }
    }
}
