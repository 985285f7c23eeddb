import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import FusionTweaks as Tweaks
import zel
import app.components
import app.core
import app.icons

// The strip at the foot of the main window: the Parameters, Controllers and Messages tabs, a
// counter of what arrived while the messages were out of sight, and the pop-out into a window
// of its own. The panel is the second item of the main window's split view; popping out takes
// it out of that view into a new window and closing the window puts it back, with all its
// items and their state. The tab shown is remembered across runs. The Controllers and Messages
// tabs are made the first time they are shown; the counter counts before the log was ever made.
Page {
    id: root

    height: 200
    property bool inSplitView: true
    // Taken once, when the panel first sits in a split view: once it has left the view, the
    // attached view no longer names it, and the way back must still be known.
    property SplitView theSplitView: null
    // What holds the panel's place in the split view: the panel itself, or the loader that made
    // it (the main window makes the panel after its first frame). It leaves and comes back.
    property Item place: root
    readonly property SplitView attachedView: root.place ? root.place.SplitView.view : null

    background: null

    onAttachedViewChanged: root.captureSplitView()
    Component.onCompleted: root.captureSplitView()

    function captureSplitView() {
        if (!root.theSplitView && root.attachedView)
            root.theSplitView = root.attachedView
    }

    function popOut() {
        if (!root.inSplitView || !root.theSplitView)
            return
        const owner = root.Window.window
        const window = windowSpawner.createObject(owner, {
            title: "Parameters",
            palette: owner && owner.palette ? owner.palette : root.palette
        })
        window.closing.connect(() => root.dock(window))
        let index = 1
        for (let i = 0; i < root.theSplitView.count; ++i) {
            if (root.theSplitView.itemAt(i) === root.place)
                index = i
        }
        root.theSplitView.takeItem(index)
        root.place.parent = window.contentItem
        root.place.anchors.fill = window.contentItem
        root.inSplitView = false
    }

    function dock(window) {
        root.theSplitView.addItem(root.place)
        root.inSplitView = true
        root.place.anchors.fill = undefined
        // Deferred: the window is still handling its close.
        window.destroy()
    }

    Component {
        id: windowSpawner

        ApplicationWindow {
            objectName: "bottomPanelWindow"
            width: 640
            height: 400
            visible: true
            color: palette.base
        }
    }

    // A tab made the first time it is shown, then kept with what it holds. Named by URL, so that
    // its documents and their modules load with it, not with the panel.
    component TabPage: Loader {
        active: false
        Component.onCompleted: {
            if (StackLayout.isCurrentItem)
                active = true
        }
        StackLayout.onIsCurrentItemChanged: {
            if (StackLayout.isCurrentItem)
                active = true
        }
    }

    // What arrived while the messages were out of sight, whether or not their tab was made:
    // counted by the window's counter where it hands one (made before the panel, so that what
    // the start logs counts too), else by the panel's own.
    property ZelDebugLogCounter counter: null
    readonly property ZelDebugLogCounter missedMessages: root.counter ?? ownCounter

    ZelDebugLogCounter {
        id: ownCounter

        objectName: "missedMessages"
        seen: root.counter === null && messagesPage.visible
    }
    Binding {
        when: root.counter !== null
        target: root.counter
        property: "seen"
        value: messagesPage.visible
    }

    // The style's tabs show no keyboard focus: a frame inside the tab does.
    component TabFocusFrame: Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        visible: parent.visualFocus
        color: "transparent"
        border.width: 1
        border.color: root.palette.highlight
        radius: 2
    }

    footer: Rectangle {
        color: root.palette.window
        implicitHeight: Math.max(tabBar.implicitHeight, detachButton.implicitHeight)

        TabBar {
            id: tabBar

            objectName: "tabBar"
            property bool restored: false

            anchors.fill: parent
            position: TabBar.Footer

            // A stored index outside the tabs (an older or edited file) shows the nearest tab.
            Component.onCompleted: {
                const stored = OsUserSettings.bottomPanelTabIndex
                tabBar.currentIndex = Math.max(0, Math.min(tabBar.count - 1, stored))
                tabBar.restored = true
            }
            // Written as it changes, so that an abnormal end keeps the tab shown last.
            onCurrentIndexChanged: {
                if (tabBar.restored)
                    OsUserSettings.bottomPanelTabIndex = tabBar.currentIndex
            }

            TabButton {
                objectName: "parametersButton"
                text: qsTr("Parameters")
                width: implicitWidth
                enabled: AccountManager.activeRole.manualControl

                TabFocusFrame {}
            }
            TabButton {
                objectName: "controllersButton"
                text: qsTr("Controllers")
                width: implicitWidth
                enabled: AccountManager.activeRole.manualControl

                TabFocusFrame {}
            }
            TabButton {
                id: messagesButton

                objectName: "messagesButton"
                text: qsTr("Messages")
                width: implicitWidth + 28

                TabFocusFrame {}

                Rectangle {
                    id: msgCounter

                    objectName: "msgCounter"
                    visible: root.missedMessages.warningCounter !== 0
                    anchors.horizontalCenter: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 10
                    width: cntlabel.implicitWidth + 14
                    height: 20
                    radius: 10
                    color: "green"

                    states: [
                        State {
                            name: "normal"
                            when: root.missedMessages.severityLevel === 0
                            PropertyChanges {
                                target: msgCounter
                                color: "green"
                            }
                        },
                        State {
                            name: "warning"
                            when: root.missedMessages.severityLevel === 1
                            PropertyChanges {
                                target: msgCounter
                                color: "orange"
                            }
                        },
                        State {
                            name: "error"
                            when: root.missedMessages.severityLevel > 1
                            PropertyChanges {
                                target: msgCounter
                                color: "red"
                            }
                        }
                    ]

                    Tweaks.Label {
                        id: cntlabel

                        objectName: "cntlabel"
                        anchors.centerIn: parent
                        text: root.missedMessages.warningCounter > 99
                              ? "99+" : String(root.missedMessages.warningCounter)
                        font.pointSize: 9
                        font.bold: true
                        color: "white"
                    }
                }
            }
        }

        IconToolButton {
            id: detachButton

            objectName: "detachButton"
            anchors.right: parent.right
            anchors.top: parent.top
            text: MaterialSymbols.open_in_new
            visible: root.inSplitView
            onClicked: root.popOut()
        }
    }

    // The tabs from the keyboard, in their order, as Alt and a letter picks a tab of the main
    // window; a tab the role may not use stays where it is, and a dialog in front keeps the keys.
    readonly property bool keysTaken: root.Window.window !== null
                                      && root.Window.window.dialogInFront === true
    // As a click on the tab: the focus goes with it, never left behind on a page now hidden.
    function showTab(index) {
        tabBar.currentIndex = index
        tabBar.currentItem.forceActiveFocus(Qt.ShortcutFocusReason)
    }

    Shortcut {
        sequence: "Alt+1"
        enabled: !root.keysTaken && AccountManager.activeRole.manualControl
        onActivated: root.showTab(0)
    }
    Shortcut {
        sequence: "Alt+2"
        enabled: !root.keysTaken && AccountManager.activeRole.manualControl
        onActivated: root.showTab(1)
    }
    Shortcut {
        sequence: "Alt+3"
        enabled: !root.keysTaken
        onActivated: root.showTab(2)
    }

    StackLayout {
        objectName: "tabStack"
        anchors.fill: parent
        currentIndex: tabBar.currentIndex

        ParametersTab {
            enabled: AccountManager.activeRole.manualControl
        }
        TabPage {
            objectName: "controllersPage"
            enabled: AccountManager.activeRole.manualControl
            source: "qrc:/app/bottompanel/ControllersTab.qml"
            onLoaded: item.objectName = "controllersTab"
        }
        TabPage {
            id: messagesPage

            objectName: "messagesPage"
            source: "qrc:/app/bottompanel/LogTab.qml"
            onLoaded: item.objectName = "logTab"
        }
    }
}
