import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.dashboard

// The bar and button tile dialogs on real tiles of a real dashboard.
TestCase {
    id: testCase
    name: "TileDialogs"
    visible: true
    when: windowShown
    width: 800
    height: 900

    property var dashboard: null
    // Null again once the dialog is gone.
    property QtObject lastDialog: null

    Component {
        id: barDialogComponent
        BarPropertiesDialog {}
    }

    Component {
        id: buttonDialogComponent
        ButtonTilePropertiesDialog {}
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        lastDialog?.close()
        tryVerify(() => lastDialog === null)
        dashboard = null
        DashboardManager.clear()
    }

    function openDialog(component, tile) {
        const dialog = component.createObject(testCase, { tile: tile })
        verify(dialog)
        dialog.open()
        tryVerify(() => dialog.opened)
        lastDialog = dialog
        return dialog
    }

    function shownRows(dialog, editorName) {
        const editor = findChild(dialog.contentItem, editorName)
        verify(editor)
        return editor.displayModel.propertyList.map(record => record.name)
    }

    function test_barDialog() {
        const bar = dashboard.createTile({ "@type": "TileBar", "x": 0, "y": 0 })
        const dialog = openDialog(barDialogComponent, bar)
        compare(dialog.title, "Bar Tile Properties")
        verify(dialog.modal)
        compare(dialog.standardButtons, Dialog.Close)
        compare(shownRows(dialog, "barPropertyEditor"), ["color", "borderColor", "border"])
        // Closed, it goes.
        dialog.close()
        tryVerify(() => lastDialog === null)
    }

    function test_buttonDialogRows() {
        const button = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0 })
        const dialog = openDialog(buttonDialogComponent, button)
        compare(dialog.title, "Button Tile Properties")
        verify(dialog.modal)
        compare(shownRows(dialog, "buttonPropertyEditor"),
                ["color", "textColor", "iconColor", "checkedColor", "textSize", "iconSize",
                 "radius", "leftToRight", "enabled", "checked", "checkable", "option",
                 "optionValue", "title"])
        const chooser = findChild(dialog.contentItem, "iconChooserButton")
        compare(chooser.width, 25)
        dialog.close()
    }

    function test_iconField() {
        const button = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0 })
        const dialog = openDialog(buttonDialogComponent, button)
        const field = findChild(dialog.contentItem, "iconField")
        compare(field.text, "help")
        tryVerify(() => field.activeFocus)
        field.selectAll()
        for (const c of "play_arrow")
            keyClick(c)
        compare(button.icon, "help")
        verify(!ProjectManager.shouldSave)
        keyClick(Qt.Key_Return)
        compare(button.icon, "play_arrow")
        verify(ProjectManager.shouldSave)
        // The field follows the tile, as after a pick in the chooser.
        button.icon = "stop"
        compare(field.text, "stop")
        // Typed and not accepted: not written.
        field.text = "pause"
        dialog.close()
        compare(button.icon, "stop")
    }

    function test_oneUndoForTheDialog() {
        const button = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0,
                                              "title": "Start" })
        const dialog = openDialog(buttonDialogComponent, button)
        // As the button view opens it: the dialog owns the cluster.
        button.objectHistory.createCluster(dialog)
        button.color = "#ff0000"
        button.iconSize = 24
        button.title = "Go"
        const field = findChild(dialog.contentItem, "iconField")
        field.forceActiveFocus()
        field.text = "stop"
        keyClick(Qt.Key_Return)
        compare(button.icon, "stop")
        // A statement added to the action program, which keeps a history of its own.
        seams.addEval(button.action, "1")
        dialog.close()
        tryVerify(() => lastDialog === null)
        button.objectHistory.rewindCluster()
        compare(button.color, "Button")
        compare(button.iconSize, 40)
        compare(button.title, "Start")
        compare(button.icon, "help")
        const actionText = () => {
            const again = openDialog(buttonDialogComponent, button)
            const text = findChild(again.contentItem, "actionButton").text
            again.close()
            tryVerify(() => lastDialog === null)
            return text
        }
        compare(actionText(), "No Action...")
        // Redo brings the whole step back, the program's statement with it.
        button.objectHistory.forwardCluster()
        compare(button.icon, "stop")
        compare(actionText(), "EVAL...")
    }

    function test_actionButtonText() {
        const button = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0 })
        const dialog = openDialog(buttonDialogComponent, button)
        const action = findChild(dialog.contentItem, "actionButton")
        compare(action.program, button.action)
        compare(action.text, "No Action...")
        seams.addEval(button.action, "1")
        compare(action.text, "EVAL...")
        seams.addEval(button.action, "2")
        seams.addEval(button.action, "3")
        compare(action.text, "3 Commands...")
        dialog.close()
    }
}
