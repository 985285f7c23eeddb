import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.core
import app.dashboard
import app.icons

// The icon chooser of button tiles, opened on its own and from the button's settings dialog.
TestCase {
    id: testCase
    name: "IconChooser"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var dashboard: null
    property QtObject chooser: null
    property QtObject settings: null

    readonly property var expectedNames: [
        "check", "close", "highlight_off", "check_circle", "help", "settings", "info",
        "restart_alt", "build", "usb", "error", "report", "warning", "science",
        "menu_book", "play_arrow", "pause", "stop", "eject", "replay", "history",
        "update", "delete", "power_settings_new", "bedtime", "content_copy", "content_paste",
        "home", "file_download", "file_upload", "navigate_next", "navigate_before",
        "expand_less", "expand_more", "menu"
    ]

    Component {
        id: chooserComponent
        IconChooserDialog {}
    }

    // The dashboard page of the main window, which saves the dashboards with the project.
    Component {
        id: stackComponent
        StackLayout {
            id: stackLayout
            anchors.fill: parent
            DashboardTab {
                mainStackLayout: stackLayout
                entry: dashboardEntry
            }
            // The window holds the entry beside its pages.
            DashboardEntry {
                id: dashboardEntry
            }
        }
    }

    Component {
        id: settingsComponent
        ButtonTilePropertiesDialog {}
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
    }

    function cleanup() {
        chooser?.close()
        tryVerify(() => chooser === null)
        settings?.close()
        tryVerify(() => settings === null)
        dashboard = null
        DashboardManager.clear()
        ProjectManager.shouldSave = false
    }

    function buttonTile() {
        return dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0, "title": "Go" })
    }

    function openChooser(tile) {
        chooser = chooserComponent.createObject(testCase, { tile: tile })
        verify(chooser)
        chooser.open()
        tryVerify(() => chooser.opened)
        return chooser
    }

    function iconButtons(dialog) {
        const grid = findChild(dialog.contentItem, "iconGrid")
        verify(grid)
        const result = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName.startsWith("icon_"))
                result.push(grid.children[i])
        }
        return result
    }

    function test_palette() {
        const dialog = openChooser(buttonTile())
        compare(dialog.title, "Choose Icon")
        verify(dialog.modal)
        compare(dialog.parent, Overlay.overlay)
        compare(dialog.icon, "")
        const grid = findChild(dialog.contentItem, "iconGrid")
        compare(grid.columns, 7)
        const buttons = iconButtons(dialog)
        compare(buttons.map(b => b.objectName.substring(5)), expectedNames)
        for (let i = 0; i < buttons.length; ++i) {
            const b = buttons[i]
            verify(b.materialIcon !== "", expectedNames[i])
            compare(b.materialIcon, MaterialSymbols.lookupCodepoint(expectedNames[i]))
            compare(b.width, 40)
            compare(b.height, 40)
            compare(b.iconSize, 40)
            verify(Qt.colorEqual(b.iconColor, "white"))
            verify(Qt.colorEqual(b.background.color, "#38b6ab"))
            compare(b.text, "")
        }
        // Row by row: the eighth starts the second row under the first.
        compare(buttons[7].x, buttons[0].x)
        verify(buttons[7].y > buttons[0].y)
        compare(buttons[1].y, buttons[0].y)
        const hint = findChild(dialog.contentItem, "catalogueHint")
        verify(hint.text.indexOf("https://fonts.google.com/icons") >= 0)
        // The colour holds while pressed; the release picks.
        mousePress(buttons[3], 20, 20)
        verify(buttons[3].pressed)
        verify(Qt.colorEqual(buttons[3].background.color, "#38b6ab"))
        mouseRelease(buttons[3], 20, 20)
        tryVerify(() => chooser === null)
    }

    function test_choose_data() {
        return [ { tag: "other glyph", name: "play_arrow" },
                 { tag: "the glyph it has", name: "help" } ]
    }

    function test_choose(data) {
        const tile = buttonTile()
        const dialog = openChooser(tile)
        const button = iconButtons(dialog).find(b => b.objectName === "icon_" + data.name)
        mouseClick(button)
        compare(tile.icon, data.name)
        tryVerify(() => chooser === null)
    }

    // Every close without a pick leaves the tile alone and destroys the chooser.
    function test_closeWithoutPick_data() {
        return [ { tag: "Cancel", how: "cancel" }, { tag: "Escape", how: "escape" },
                 { tag: "press outside", how: "outside" } ]
    }

    function test_closeWithoutPick(data) {
        const tile = buttonTile()
        const dialog = openChooser(tile)
        if (data.how === "cancel")
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
        else if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(testCase, 5, 5)
        tryVerify(() => chooser === null)
        compare(tile.icon, "help")
    }

    // From the settings dialog's icon row: the pick shows in its field and is undone in the
    // same step as the dialog's other edits.
    function test_fromSettingsDialog() {
        const tile = buttonTile()
        settings = settingsComponent.createObject(testCase, { tile: tile })
        tile.objectHistory.createCluster(settings)
        settings.open()
        tryVerify(() => settings.opened)
        tile.color = "#ff0000"
        mouseClick(findChild(settings.contentItem, "iconChooserButton"))
        const found = fixture.dialogs(testCase, "IconChooserDialog")
        compare(found.length, 1)
        const opened = found[0]
        chooser = opened
        tryVerify(() => opened.opened)
        compare(opened.tile, tile)
        compare(opened.parent, Overlay.overlay)
        mouseClick(iconButtons(opened).find(b => b.objectName === "icon_stop"))
        tryVerify(() => chooser === null)
        compare(tile.icon, "stop")
        compare(findChild(settings.contentItem, "iconField").text, "stop")
        settings.close()
        tryVerify(() => settings === null)
        tile.objectHistory.rewindCluster()
        compare(tile.icon, "help")
        compare(tile.color, "Button")
    }

    // The pick is a change of saved data: the check at close finds it.
    function test_pickIsAChange() {
        createTemporaryObject(stackComponent, testCase)
        verify(ProjectManager.createNewProject())
        dashboard = DashboardManager.dashboards.get(0)
        const tile = buttonTile()
        verify(ProjectManager.saveProjectToZip(projectFolder + "/pick.zelp"))
        verify(!ProjectManager.isModifiedSinceSave())
        const dialog = openChooser(tile)
        mouseClick(iconButtons(dialog).find(b => b.objectName === "icon_stop"))
        tryVerify(() => chooser === null)
        verify(ProjectManager.isModifiedSinceSave())
    }
}
