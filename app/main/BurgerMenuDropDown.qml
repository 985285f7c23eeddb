import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl
import FusionTweaks
import zel.utils
import app.core

// The main menu's drop-down: its entries for the commands of the main menu (BurgerMenu), which
// makes it when it first opens, and the recent projects.
Menu {
    id: dropDown

    // Each top-level entry: its text at the left and its shortcut, in the platform's words, at
    // the right.
    component Entry: MenuItem {
        id: entry

        readonly property color textColor: entry.down || entry.highlighted
                                           ? Fusion.highlightedText(entry.palette)
                                           : entry.palette.text

        contentItem: Item {
            implicitWidth: entryText.implicitWidth + shortcutText.implicitWidth
            implicitHeight: Math.max(entryText.implicitHeight, shortcutText.implicitHeight)

            Text {
                id: entryText
                objectName: "entryText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: entry.checkable && entry.indicator
                             ? entry.indicator.width + entry.spacing : 0
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.textColor
            }
            Text {
                id: shortcutText
                objectName: "shortcutText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                rightPadding: entry.subMenu && entry.arrow ? entry.arrow.width + entry.spacing : 0
                text: entry.action ? ZelQml.keySequenceToNativeText(entry.action.shortcut) : ""
                textFormat: Text.PlainText
                font: entry.font
                color: entry.textColor
            }
        }
    }

    // The main menu whose commands and recent projects this shows; its entries have a property
    // `menu` of their own.
    required property QtObject mainMenu
    readonly property ListModel recentProjects: mainMenu.recentProjects

    // The main menu's command named `name` (its objectName).
    function command(name) {
        for (let i = 0; i < mainMenu.commands.length; ++i) {
            if (mainMenu.commands[i].objectName === name)
                return mainMenu.commands[i]
        }
        return null
    }

    function updateRecentProjectsWidth() {
        let w = 200
        for (let i = 0; i < dropDown.recentProjects.count; ++i) {
            const item = recentInstantiator.objectAt(i)
            if (item)
                w = Math.max(w, item.implicitWidth)
        }
        recentFilesMenu.width = w + 10
    }

    Component.onCompleted: updateRecentProjectsWidth()

    // The submenu's entry.
    delegate: Entry {}

    Entry { action: dropDown.command("preferencesAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("fullScreenAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("userProfileAction") }
    Entry { action: dropDown.command("logoutAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("newProjectAction") }
    Entry { action: dropDown.command("openProjectAction") }
    Menu {
        id: recentFilesMenu
        objectName: "recentFilesMenu"

        title: qsTr("Recent Projects...")
        width: 300
        enabled: AccountManager.activeRole.editPrograms

        Instantiator {
            id: recentInstantiator

            model: dropDown.recentProjects
            delegate: MenuItem {
                required property string projectPath

                text: File.toNativeSeparators(projectPath)
                // After the menu has closed.
                onTriggered: {
                    const path = projectPath
                    Qt.callLater(() => dropDown.mainMenu.openRecentProject(path))
                }
            }
            onObjectAdded: (index, object) =>
                           recentFilesMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => recentFilesMenu.removeItem(object)
        }

        MenuSeparator {}
        MenuItem {
            objectName: "clearRecentProjects"
            text: qsTr("Clear Menu")
            onTriggered: dropDown.recentProjects.clear()
        }
    }
    MenuSeparator {}
    Entry { action: dropDown.command("saveProjectAction") }
    Entry { action: dropDown.command("saveProjectAsAction") }
    Entry { action: dropDown.command("saveCopyAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("loadHistoricDataAction") }
    Entry { action: dropDown.command("clearHistoricDataAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("helpAction") }
    Entry { action: dropDown.command("aboutAction") }
    MenuSeparator {}
    Entry { action: dropDown.command("exitAction") }
}
