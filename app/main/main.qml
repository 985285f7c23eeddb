import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import zel
import zel.automation
import zel.core
import zel.history
import zel.net
import zel.serialize
import zel.utils
import app
import app.automation
import app.bottompanel
import app.components
import app.core
import app.dashboard
import app.dialogs
import app.flowsheet
import app.hotkey
import app.icons
import app.systemstate

// The main window: the header with the plant state and the STOP and ABORT buttons, the tab
// pages beside their tab bar, the bottom panel, and the debug console. Start-up continues here
// once the window exists (configuration, first project); the window keeps the project entries
// of the history, the units and the project metadata, and shows the questions with which the
// shell controller guards closing.
ApplicationWindow {
    id: window

    property color highlightActive: colorFromRGB(48, 140, 198)
    // A client logs in on its server, whatever providers its own installation names.
    readonly property bool loginShouldBeVisible: (AccountManager.loginProviders.length > 0
                                                  || AccountManager.remoteLogin)
                                                 && AccountManager.activeUser.name === ""
    property bool loginFirstShow: true
    // The debug tools stop the instance-network server or make this instance a client of any
    // host: with "debug" in the configuration they open only while a role that may grant
    // privileges is logged in, and close when it leaves.
    readonly property bool debugToolsAllowed: Config.debug
                                              && AccountManager.activeRole.grantPrivileges
    property var debugTools: null
    onDebugToolsAllowedChanged: updateDebugTools()
    // The questions before the program ends stand in front of every popup (the login popup of
    // an idle logout among them): one that stood behind it could never be answered.
    readonly property real closeQuestionZ: 100

    // A dialog or popup in front takes the keys: the window's own shortcuts (menu entries, the
    // search) do not fire behind it; STOP and ABORT do, from anywhere. The bound list is there
    // to be followed: it changes whenever a popup opens or closes.
    readonly property Item overlayItem: mainStackLayout.Overlay.overlay
    readonly property bool dialogInFront: overlayItem !== null
                                          && overlayItem.visibleChildren.length >= 0
                                          && ZelQml.modalPopupOpen(overlayItem,
                                                                   [stopPopup, abortPopup,
                                                                    mainMenu])

    // Post-load repairs of older projects: emptied when a project starts to load, run in order
    // once it has loaded.
    property var fixups: []

    // The right that shows each tab, by page index; null: always shown.
    readonly property var tabRights: [null, null, "editPrograms", "editPrograms", "editPrograms",
                                      "hardwareConfiguration"]

    readonly property var currentPageStyle: pageStack.currentIndex >= 0
                                            && pageStack.currentIndex < pageStack.children.length
                                            ? pageStack.children[pageStack.currentIndex]
                                              .BackgroundStyle : null

    // Until the first project has opened after the first frame the window says "Loading…".
    readonly property bool firstProjectOpened: ShellController.firstProjectOpened

    // A tab page made the first time it shows, or ahead of that once the first project has
    // opened, without holding up the window: a click then finds it ready. A page still being made
    // ahead when it is shown is finished at once.
    component PageLoader: Loader {
        required property int index
        readonly property bool shown: pageStack.currentIndex === index

        active: false
        asynchronous: true
        BackgroundStyle.color: palette.base

        function makeAhead() {
            active = true
        }

        onShownChanged: {
            if (!shown)
                return
            asynchronous = false
            active = true
        }
        onLoaded: window.makeNextPageAhead()
        // A page that does not load (its error is in the log) holds up none behind it.
        onStatusChanged: {
            if (status === Loader.Error)
                window.makeNextPageAhead()
        }
    }

    function makeNextPageAhead() {
        if (!firstProjectOpened)
            return
        for (let i = 1; i < pageStack.children.length; ++i) {
            const page = pageStack.children[i]
            if (page.makeAhead && !page.active) {
                page.makeAhead()
                return
            }
        }
    }

    // The page the tab bar shows, once made.
    readonly property Item shownPage: {
        const page = pageStack.children[pageStack.currentIndex] ?? null
        return page instanceof Loader ? page.item : page
    }

    // The window opens at 1280x800 where the screen it opens on holds that, else at the
    // screen's size and maximised: without a window manager nothing could bring back what lies
    // off the screen. A screen below even the window's minimum size gets the minimum size,
    // never a maximised window narrower than its own header.
    readonly property size defaultSize: Qt.size(1280, 800)
    readonly property bool screenBelowDefault: Screen.width >= minimumWidth
                                               && Screen.height >= minimumHeight
                                               && (Screen.width < defaultSize.width
                                                   || Screen.height < defaultSize.height
                                                   || Screen.desktopAvailableWidth
                                                      < defaultSize.width
                                                   || Screen.desktopAvailableHeight
                                                      < defaultSize.height)

    function applyFullScreen() {
        window.visibility = Project.fullScreen ? Window.FullScreen
                                               : screenBelowDefault ? Window.Maximized
                                                                    : Window.Windowed
    }

    function colorFromRGB(r, g, b) {
        return Qt.rgba(r / 255, g / 255, b / 255, 1)
    }

    function hasRight(right) {
        return !right || AccountManager.activeRole[right] === true
    }

    // A right change that hides the tab being shown brings back the first tab.
    function ensureShownTabAllowed() {
        if (!hasRight(tabRights[tabBar.currentIndex]))
            dashboardButton.checked = true
    }

    // Maximised, it also takes the screen's whole free width or height where only the other
    // one is below the default: without a window manager the maximised state alone sizes nothing.
    width: Screen.width > 0 ? Math.min(screenBelowDefault ? Screen.width : defaultSize.width,
                                       Screen.width, Screen.desktopAvailableWidth)
                            : defaultSize.width
    height: Screen.height > 0 ? Math.min(screenBelowDefault ? Screen.height : defaultSize.height,
                                         Screen.height, Screen.desktopAvailableHeight)
                              : defaultSize.height
    // Narrower, the header would push the menu button and ABORT out of the window: only the
    // status text gives way (down to its own minimum), so the window never gets narrower than
    // the rest of the header, with whatever button size the project has.
    minimumWidth: Math.ceil(headerBar.leftPadding + headerBar.rightPadding
                            + headerRow.implicitWidth - statusText.implicitWidth
                            + statusText.Layout.minimumWidth - netStateLabel.implicitWidth)
    minimumHeight: 400
    visible: true
    color: currentPageStyle && currentPageStyle.valid ? currentPageStyle.color : palette.window
    palette.active.highlight: Project.isHighlightBound ? Project.colors["Titlebar"]
                                                       : highlightActive
    palette.inactive.highlight: Project.isHighlightBound ? Project.colors["Titlebar"]
                                                         : highlightActive

    title: {
        let text = ProjectManager.activeProjectPath !== ""
                ? File.toNativeSeparators(ProjectManager.activeProjectPath) : "New Project"
        if (ProjectManager.shouldSave)
            text += "*"
        text += " (" + AccountManager.activeUser.name + ")"
        if (Net.plantState === Net.PlantMirrored)
            text = qsTr("Client of %1: ").arg(Net.mirroredServer) + text
        else if (Net.plantState === Net.PlantClosed)
            text = qsTr("Connection to %1 lost: ").arg(Net.mirroredServer) + text
        return text + qsTr(" - %1 %2").arg(AppArguments.productName)
                                       .arg(AppArguments.productVersion)
    }

    // What STOP and ABORT do from here: on a client the server's own keys act, and without the
    // connection nothing can.
    function plantCommandTip(local) {
        if (Net.plantState === Net.PlantMirrored)
            return qsTr("Sent to the server %1, which acts as if the key was pressed there:\n")
                    .arg(Net.mirroredServer) + local
        if (Net.plantState === Net.PlantClosed)
            return qsTr("The connection to %1 is lost: the plant cannot be commanded from here.")
                    .arg(Net.mirroredServer)
        return local
    }

    // What the header says about the network: a client is a view of another instance's plant,
    // and one that lost its server keeps its devices closed.
    readonly property string netStateText: Net.plantState === Net.PlantMirrored
            ? qsTr("Client of %1").arg(Net.mirroredServer)
            : Net.plantState === Net.PlantClosed
              ? qsTr("Connection to %1 lost: devices stay closed until a project is opened")
                .arg(Net.mirroredServer)
              : ""

    header: ToolBar {
        id: headerBar

        Keys.forwardTo: [mainStackLayout]

        RowLayout {
            id: headerRow
            anchors.fill: parent
            spacing: 0

            Image {
                id: logo
                Layout.fillHeight: true
                fillMode: Image.Pad
                source: PaletteScheme.dark ? "images/orvane_tessel_white.png"
                                           : "images/orvane_tessel_blue.png"

                TapHandler {
                    onDoubleTapped: Qt.openUrlExternally("https://www.orvanetessel.com")
                }
            }

            Label {
                id: netStateLabel
                objectName: "netStateText"
                visible: text !== ""
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                elide: Text.ElideRight
                Layout.leftMargin: 10
                Layout.alignment: Qt.AlignVCenter
                text: window.netStateText
                textFormat: Text.PlainText
                color: Net.plantState === Net.PlantClosed ? "red" : palette.windowText
                font.bold: true
            }

            // A lost server can be tried again from here; with netReconnect on the program
            // tries by itself as well, and a click tries at once.
            Button {
                id: reconnectButton
                objectName: "reconnectButton"
                visible: Net.plantState === Net.PlantClosed
                Layout.leftMargin: 6
                Layout.alignment: Qt.AlignVCenter
                text: qsTr("Reconnect")
                focusPolicy: Qt.NoFocus
                onClicked: Net.reconnect()
                ToolTip.visible: hovered
                ToolTip.text: Net.reconnecting
                              ? qsTr("Waiting to connect to %1 again; click to try now.")
                                .arg(Net.mirroredServer)
                              : qsTr("Connect to %1 again and mirror its project.")
                                .arg(Net.mirroredServer)
            }

            Label {
                id: statusText
                objectName: "statusText"
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                Layout.leftMargin: 10
                Layout.alignment: Qt.AlignVCenter
                text: SystemStateProvider.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }

            // A server that stations reach over TLS, with its certificate's fingerprint for
            // the person at a station to compare.
            Label {
                objectName: "serverTlsLabel"
                visible: Net.serverFingerprint !== ""
                Layout.leftMargin: 10
                Layout.alignment: Qt.AlignVCenter
                text: qsTr("TLS")
                font.bold: true
                HoverHandler {
                    id: tlsHover
                }
                ToolTip.visible: tlsHover.hovered
                ToolTip.text: qsTr("Stations connect to this server over TLS. Its certificate's "
                                   + "SHA-256 fingerprint:\n%1").arg(Net.serverFingerprint)
            }

            Repeater {
                model: [
                    { label: "IDLE", active: SystemStateProvider.idle, color: "green",
                      tip: "Waiting for user input" },
                    { label: "AUTO", active: SystemStateProvider.automatic, color: "green",
                      tip: "One or more programs are running" },
                    { label: "MANUAL", active: SystemStateProvider.manual, color: "green",
                      tip: "The flowsheet is in control mode" },
                    // Optional devices do not hold back READY, but their values are not current.
                    { label: "WARNING", active: Context.unconnectedOptionalDevices.length > 0,
                      color: "orange",
                      tip: "Not connected: " + Context.unconnectedOptionalDevices.join(", ") },
                    { label: "ERROR", active: SystemStateProvider.error, color: "red",
                      tip: "Connection could not be established" },
                    { label: "READY", active: Context.ready, color: "green",
                      tip: "System is connected and ready to receive commands" }
                ]

                delegate: RowLayout {
                    id: lamp

                    required property var modelData
                    readonly property bool active: modelData.active

                    objectName: "lamp" + modelData.label
                    Layout.leftMargin: 6
                    spacing: 4

                    StatusIndicator {
                        objectName: "indicator"
                        active: lamp.active
                        activeColor: lamp.modelData.color
                    }
                    Label {
                        Layout.minimumWidth: 40
                        text: lamp.modelData.label
                        enabled: lamp.active
                        font.bold: lamp.active
                    }
                    HoverHandler {
                        id: lampHover
                    }
                    ToolTip.visible: lampHover.hovered
                    ToolTip.text: lamp.modelData.tip
                }
            }

            RowLayout {
                Layout.leftMargin: 6
                spacing: 4

                StatusIndicator {
                    objectName: "logLamp"
                    active: HistoryManager.logging
                    activeColor: HistoryManager.logFault === "" ? "green" : "red"
                }
                ToolButton {
                    objectName: "logButton"
                    text: "LOG"
                    checkable: true
                    checked: HistoryManager.logging
                    enabled: AccountManager.activeRole.manualControl
                    focusPolicy: Qt.NoFocus
                    onToggled: HistoryManager.logging = checked
                }
                HoverHandler {
                    id: logHover
                }
                ToolTip.visible: logHover.hovered
                ToolTip.text: HistoryManager.logFault !== "" ? HistoryManager.logFault
                                                             : "The system is logging data to CSV"
            }

            // The places of the STOP and ABORT buttons, which live in popups above every dialog:
            // a click on either acts whatever dialog is open.
            Item {
                id: stopPlace
                objectName: "stopPlace"
                Layout.leftMargin: 6
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                visible: Project.stopEnabled
                implicitWidth: stopButton.implicitWidth
                implicitHeight: stopButton.implicitHeight

                Popup {
                    id: stopPopup
                    width: stopPlace.width
                    height: stopPlace.height
                    z: 2
                    padding: 0
                    background: null
                    closePolicy: Popup.NoAutoClose
                    visible: Project.stopEnabled

                    EmergencyStopButton {
                        id: stopButton
                        objectName: "stopButton"
                        anchors.fill: parent
                        enabled: Net.plantState !== Net.PlantClosed
                        text: qsTr("STOP [F4]")
                        color: "orange"
                        focusPolicy: Qt.NoFocus
                        onClicked: Programs.idle("User clicked STOP")
                        ToolTip.visible: hovered
                        ToolTip.text: window.plantCommandTip(
                                          qsTr("Stop the currently running program(s) and put the "
                                               + "system into idle state.\nIf an Idle program "
                                               + "exists, it is run. Otherwise, the system will put "
                                               + "all controllers in Safe state."))
                    }
                }
            }

            Item {
                id: abortPlace
                objectName: "abortPlace"
                Layout.leftMargin: 6
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                visible: Project.abortEnabled
                implicitWidth: abortButton.implicitWidth
                implicitHeight: abortButton.implicitHeight

                Popup {
                    id: abortPopup
                    width: abortPlace.width
                    height: abortPlace.height
                    z: 2
                    padding: 0
                    background: null
                    closePolicy: Popup.NoAutoClose
                    visible: Project.abortEnabled

                    EmergencyStopButton {
                        id: abortButton
                        objectName: "abortButton"
                        anchors.fill: parent
                        enabled: Net.plantState !== Net.PlantClosed
                        text: qsTr("ABORT [F8]")
                        focusPolicy: Qt.NoFocus
                        onClicked: Programs.abort("User clicked ABORT")
                        ToolTip.visible: hovered
                        ToolTip.text: window.plantCommandTip(
                                          qsTr("Stop the currently running program(s) and put the "
                                               + "system into emergency abort state.\nRe-starting "
                                               + "from abort state may involve manual operations.\n"
                                               + "If an Abort program exists, it is run. Otherwise, "
                                               + "the system will put all controllers in Safe "
                                               + "state."))
                    }
                }
            }

            ToolButton {
                id: menuButton
                objectName: "menuButton"
                Layout.fillHeight: true
                text: MaterialSymbols.menu
                font.family: MaterialSymbols.fontFamily
                font.pixelSize: 24
                checked: mainMenu.opened
                onClicked: mainMenu.popup(menuButton, 0, menuButton.height)

                // Its commands and their keys from the start, its drop-down once first opened.
                BurgerMenu {
                    id: mainMenu
                    objectName: "mainMenu"
                    keysTaken: window.dialogInFront
                }
            }
        }
    }

    // Shows its last child: the split view, or a dashboard view that takes the whole window.
    StackLayout {
        id: mainStackLayout

        anchors.fill: parent
        currentIndex: count - 1
        Keys.forwardTo: currentIndex >= 0 && currentIndex < children.length
                        ? [children[currentIndex]] : []

        SplitView {
            id: mainSplitView

            orientation: Qt.Vertical
            palette.active.highlight: window.palette.active.highlight
            palette.inactive.highlight: window.palette.inactive.highlight
            palette.disabled.highlight: window.palette.disabled.highlight
            handle: ZelSplitHandle {}
            Keys.forwardTo: window.shownPage ? [window.shownPage] : []

            RowLayout {
                id: mainTopScreen

                SplitView.fillHeight: true
                spacing: 0

                MainTabBar {
                    id: tabBar
                    // Under the cover until the first project has opened: transparent till
                    // then, the first frame draws none of it, while hidden would turn off its
                    // tabs' keys.
                    opacity: window.firstProjectOpened ? 1 : 0
                    objectName: "tabBar"
                    Layout.fillHeight: true

                    MainTabButton {
                        id: dashboardButton
                        index: 0
                        text: qsTr("<u>D</u>ashboard")
                        materialIcon: MaterialSymbols.dashboard
                        shortcutSequence: "Alt+D"
                        checked: true
                    }
                    MainTabButton {
                        index: 1
                        text: qsTr("<u>F</u>lowsheet")
                        materialIcon: MaterialSymbols.schema
                        shortcutSequence: "Alt+F"
                    }
                    MainTabButton {
                        index: 2
                        text: qsTr("<u>P</u>rogram Builder")
                        materialIcon: MaterialSymbols.code
                        shortcutSequence: "Alt+P"
                        visible: window.hasRight(window.tabRights[index])
                    }
                    MainTabButton {
                        index: 3
                        text: qsTr("<u>T</u>riggers")
                        materialIcon: MaterialSymbols.edit_notifications
                        shortcutSequence: "Alt+T"
                        visible: window.hasRight(window.tabRights[index])
                    }
                    MainTabButton {
                        index: 4
                        text: qsTr("<u>C</u>alculations")
                        materialIcon: MaterialSymbols.calculate
                        shortcutSequence: "Alt+C"
                        visible: window.hasRight(window.tabRights[index])
                    }
                    MainTabButton {
                        index: 5
                        text: qsTr("<u>H</u>ardware")
                        materialIcon: MaterialSymbols.hardware
                        shortcutSequence: "Alt+H"
                        visible: window.hasRight(window.tabRights[index])
                    }
                }

                StackLayout {
                    id: pageStack
                    objectName: "pageStack"

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: tabBar.currentIndex

                    // Made when the first project has opened, for the cover hides it until
                    // then, or at once when shown again before; it shows the dashboard the
                    // project opened with from its entry. Named by URL, so that its documents
                    // load with it, not with the window.
                    Loader {
                        id: dashboardPage
                        objectName: "dashboardPage"

                        // From the tab bar, which starts on it.
                        readonly property bool shown: tabBar.currentIndex === 0
                        // Another tab was shown since the start.
                        property bool wasLeft: false

                        active: window.firstProjectOpened
                        BackgroundStyle.color: item ? item.BackgroundStyle.color : palette.base
                        Component.onCompleted: setSource("qrc:/app/dashboard/DashboardTab.qml",
                                                         { mainStackLayout: mainStackLayout,
                                                           entry: dashboardEntry })

                        onShownChanged: {
                            if (!shown)
                                wasLeft = true
                            else if (wasLeft)
                                active = true
                        }
                    }
                    PageLoader {
                        index: 1
                        source: "qrc:/app/flowsheet/FlowSheetTab.qml"
                    }
                    PageLoader {
                        index: 2
                        source: "qrc:/app/automation/AutomationTab.qml"
                        enabled: window.hasRight(window.tabRights[index])
                    }
                    PageLoader {
                        index: 3
                        source: "qrc:/app/triggers/Triggers.qml"
                        enabled: window.hasRight(window.tabRights[index])
                    }
                    PageLoader {
                        index: 4
                        source: "qrc:/app/hardware/UserConfigurationTab.qml"
                        enabled: window.hasRight(window.tabRights[index])
                    }
                    PageLoader {
                        index: 5
                        source: "qrc:/app/hardware/HardwareTab.qml"
                        enabled: window.hasRight(window.tabRights[index])
                    }
                }
            }

            // Made once the first frame is up, for the cover hides it until the first project
            // has opened; its documents load with it. Once the cover goes, what is left of it is
            // finished at once: its tabs' keys would otherwise do nothing for a while. Its
            // documents are compiled in the background before the loader is given them: a
            // loader turned synchronous while they still compiled would make the panel without
            // its place and counter.
            Loader {
                id: bottomPanel
                objectName: "bottomPanel"

                readonly property url document: "qrc:/app/bottompanel/BottomPanel.qml"
                // The panel's documents, once their compilation has begun.
                property Component compiled: null

                function make() {
                    compiled = Qt.createComponent(document, Component.Asynchronous, bottomPanel)
                    if (compiled.status === Component.Loading)
                        compiled.statusChanged.connect(place)
                    else
                        place()
                }

                function place() {
                    if (compiled.status !== Component.Loading)
                        setSource(document, { place: bottomPanel, counter: missedMessages })
                }

                SplitView.preferredHeight: 245
                asynchronous: !window.firstProjectOpened
                Component.onCompleted: make()
            }
        }
    }

    // What arrived while the bottom panel's messages were out of sight, counted from the start,
    // before the panel is made.
    ZelDebugLogCounter {
        id: missedMessages
        objectName: "missedMessages"
    }

    // The debug console is made the first time its keys are pressed, for nothing of it is in the
    // first frame; compiled then too, so that its documents load with it. From then on its own
    // keys, the same, open it: this one stands aside so that no key is claimed twice.
    Shortcut {
        id: debugConsoleKeys

        // The console once made (a drawer).
        property QtObject made: null

        sequences: ["`", "F12"]
        context: Qt.WindowShortcut
        enabled: made === null && AccountManager.activeRole.manualControl
        onActivated: {
            const component = ZelQml.component("zel", "ZelDebugConsole")
            const drawer = component ? component.createObject(window,
                                                              { objectName: "debugConsole" })
                                     : null
            if (!drawer)
                return
            drawer.enabled = Qt.binding(() => AccountManager.activeRole.manualControl)
            made = drawer
            made.open()
        }
    }

    FontLoader {
        source: "fonts/DejaVuSansMono.ttf"
    }
    FontLoader {
        source: "fonts/DejaVuSansMono-Oblique.ttf"
    }

    ServerCertificatePrompt {
        objectName: "serverCertificatePrompt"
    }

    DebugLogFile {
        logDirectory: File.appConfigPath()
    }

    // In front of the pages and the bottom panel until the first project has opened.
    Rectangle {
        objectName: "loadingCover"
        anchors.fill: parent
        visible: !window.firstProjectOpened
        color: palette.base
        z: 1

        Label {
            objectName: "loadingLabel"
            anchors.centerIn: parent
            text: qsTr("Loading…")
            font.pixelSize: 20
        }

        // What lies below takes no click meant for the project to come.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    // Whenever nobody is logged in while providers exist: at start once the configuration
    // names them, and after every logout. Only the first opening may log in by itself.
    onLoginShouldBeVisibleChanged: {
        if (!loginShouldBeVisible)
            return
        ZelDialogs.customDialogHelper(window, "app", "LoginPopup",
                                      { firstShowing: loginFirstShow })
        loginFirstShow = false
    }

    // Idle logout, polled: the logout comes within 10 s after the limit has passed.
    function checkIdleLogout() {
        if (System.idleTime() > AccountManager.userIdleLogoutTime)
            AccountManager.logout()
    }
    Timer {
        id: idleLogoutTimer
        objectName: "idleLogoutTimer"

        interval: 10000
        repeat: true
        running: AccountManager.activeUser.name !== "" && AccountManager.userIdleLogoutTime > 0
        onTriggered: window.checkIdleLogout()
    }

    // STOP and ABORT work from every window of the program and in front of every dialog.
    Shortcut {
        sequence: "F8"
        context: Qt.ApplicationShortcut
        enabled: Project.abortEnabled
        onActivated: Programs.abort("User pressed F8")
    }
    // The system-wide F8 aborts whatever has the focus, and also while the project disables
    // the ABORT button: it is the operator's last resort.
    Connections {
        target: GlobalHotkeys

        function onActivated(id) {
            Programs.abort("User pressed F8")
        }
    }
    Shortcut {
        sequence: "F4"
        context: Qt.ApplicationShortcut
        enabled: Project.stopEnabled
        onActivated: Programs.idle("User pressed F4")
    }
    // The menu from the keyboard, its first entry current so that the arrows go on from there.
    // Behind a dialog it stays shut, like the menu's own keys.
    Shortcut {
        sequence: "F10"
        enabled: !window.dialogInFront
        onActivated: mainMenu.popup(menuButton, 0, menuButton.height).currentIndex = 0
    }
    // The project search: the hits of the four roots go to the log, in this order.
    Shortcut {
        sequence: "Ctrl+F"
        enabled: AccountManager.activeRole.editPrograms && !window.dialogInFront
        onActivated: ZelDialogs.showInputDialog(window, qsTr("Search"), "", dialog => {
            console.info("Search Results")
            for (const root of [Context, UserConfiguration, Programs, DashboardManager])
                SearchAndReplace.search(dialog.text, root)
        })
    }

    Binding {
        target: Zel.debugLog
        property: "logDebug"
        value: Config.debug
    }
    Binding {
        target: ProjectManager
        property: "backupPeriod"
        value: Config.backupPeriod
    }
    Binding {
        target: ProjectManager
        property: "archiveBudget"
        value: Config.projectSizeLimit
    }
    Binding {
        target: ProjectManager
        property: "projectEntries"
        // What this program's handlers write; a file holding none of them is another program's.
        value: ["project.json", "units.json", "historymanager.json", "programs.json",
            "context.json", "userconfig.json", "dashboard.json", "flowsheetV2.json",
            "flowsheet.json"]
    }
    Binding {
        target: Units
        property: "systemDisplayMap"
        value: Config.systemDisplayUnitMap
    }
    Binding {
        target: HistoryManager
        property: "systemLogDirectory"
        value: Config.logDirectory
    }
    Binding {
        target: HistoryManager
        property: "systemReportDirectory"
        value: Config.reportDirectory
    }
    // The folders the person took for this project's logs and reports, kept for this account;
    // a client's copy of its server's project leaves the server's folder alone.
    Binding {
        target: HistoryManager
        property: "confirmedFolders"
        value: OsUserSettings.confirmedFolders[ProjectManager.activeProjectPath] ?? []
    }
    Binding {
        target: HistoryManager
        property: "mirrored"
        value: Net.role === Net.Client
    }
    Connections {
        target: HistoryManager

        function onLoggingPathConfirmed(folder) {
            OsUserSettings.confirmFolder(ProjectManager.activeProjectPath, folder)
        }
    }
    // The same folders let the project's database files open outside the documents folder.
    Binding {
        target: ConfirmedFolders
        property: "folders"
        value: OsUserSettings.confirmedFolders[ProjectManager.activeProjectPath] ?? []
    }
    Connections {
        target: ConfirmedFolders

        function onConfirmed(folder) {
            OsUserSettings.confirmFolder(ProjectManager.activeProjectPath, folder)
        }
    }

    Connections {
        target: Project

        function onFullScreenChanged() {
            window.applyFullScreen()
        }
    }

    Connections {
        target: AccountManager.activeRole

        function onEditProgramsChanged() {
            window.ensureShownTabAllowed()
        }

        function onHardwareConfigurationChanged() {
            window.ensureShownTabAllowed()
        }
    }

    // The project entries of the pages, kept whether or not a page was ever made; read in the
    // order of the pages.
    DashboardEntry {
        id: dashboardEntry
        objectName: "dashboardEntry"
    }
    FlowSheetEntry {}
    ProgramsEntry {
        dialogParent: mainStackLayout
    }
    TreeProjectEntry {
        part: UserConfiguration
        name: "userconfig.json"
        logTag: "userconfig"
        unreadText: "the calculations stay empty"
    }
    TreeProjectEntry {
        part: DeviceTree
        name: "context.json"
        logTag: "context"
        unreadText: "the hardware tree stays empty"
    }

    // The project entry "historymanager.json".
    ProjectEntry {
        name: "historymanager.json"
        part: HistoryManager
        logTag: "history"
        format: ProjectEntry.Compact
        unreadText: "the history settings stay as for a new project"

        onCleared: HistoryManager.clear()
    }

    // The project entry "units.json", read in the first load pass.
    ProjectEntry {
        name: "units.json"
        part: Units
        logTag: "units"
        pass: ProjectEntry.First
        format: ProjectEntry.Compact
        unreadText: "the units stay as for a new project"

        onCleared: Units.clear()
    }

    // The project entry "project.json": an empty or missing one cannot be read either.
    ProjectEntry {
        name: "project.json"
        part: Project
        logTag: "settings"
        required: true
        unreadText: "the project settings stay as for a new project"

        onCleared: {
            console.debug("[project] clear")
            Context.ready = false
            Project.clear()
        }
        onLoaded: window.checkFileFormatVersion()
        onAboutToWrite: Project.fileFormatVersion = Project.fileFormatVersionNew
    }

    // The course of loading and saving.
    Connections {
        id: projectCourse
        target: ProjectManager

        function onProjectAboutToLoad() {
            console.info("[project] loading...")
            window.fixups = []
        }

        function onProjectLoaded() {
            console.info("[project] ...done")
            JsonContext.reset()
            if (window.fixups.length > 0) {
                console.info("[compat] Applying post-load fixups")
                for (const fixup of window.fixups)
                    fixup()
            }
            window.fixups = []
            AccountManager.log("Project loaded: Signature: %2 Path: %1"
                               .arg(ProjectManager.activeProjectPath)
                               .arg(ProjectManager.signature))
        }

        function onProjectSaved() {
            console.info("[project] saved")
            JsonContext.reset()
            window.lastBackupFailure = ""
        }

        function onSaveFailed(path, reason) {
            ZelDialogs.showMessageDialog(window, qsTr("Save failed"),
                                         qsTr("The project could not be saved to %1.\n%2")
                                         .arg(File.toNativeSeparators(path)).arg(reason))
        }

        // Timed and event-driven backups that fail: said once per reason, not at every try.
        function onBackupFailed(path, reason) {
            if (reason === window.lastBackupFailure)
                return
            window.lastBackupFailure = reason
            ZelDialogs.showMessageDialog(window, qsTr("Backup failed"),
                                         qsTr("The project could not be backed up to %1.\n%2")
                                         .arg(File.toNativeSeparators(path)).arg(reason))
        }
    }

    // The reason of the last backup failure shown in the window.
    property string lastBackupFailure: ""

    function checkFileFormatVersion() {
        // The reader of "project.json" calls this once the project's settings are read.
        ShellController.checkFileFormatVersion()
    }

    // A project file that does not open is named in the window with the reason; the project
    // that was open stays (at start: the new project the window falls back to).
    Connections {
        target: ProjectManager

        function onLoadFailed(path, reason) {
            ZelDialogs.showMessageDialog(window, qsTr("Open failed"),
                                         qsTr("The project could not be opened: %1\n%2")
                                         .arg(File.toNativeSeparators(path)).arg(reason))
        }
    }

    // The close sequence is the shell controller's: the window shows what it asks, in front of
    // every popup, and hands the answers back.
    onClosing: close => {
        close.accepted = ShellController.closeRequested(window)
    }

    Connections {
        target: ShellController

        function onQuestionAsked(title, text) {
            ZelDialogs.showBasicDialog(window, { title: title, text: text, z: closeQuestionZ },
                                       () => ShellController.answer(true),
                                       () => ShellController.answer(false))
        }

        function onNoticeShown(title, text) {
            ZelDialogs.showOkDialog(window, title, text)
        }

        function onExitConfirmed() {
            Qt.quit()
        }
    }

    function updateDebugTools() {
        if (debugToolsAllowed && !debugTools) {
            console.info("Open Debug Tools")
            const tools = ZelDialogs.customDialogHelper(window, "app", "DebugTools", {})
            if (tools)
                tools.closed.connect(() => { if (debugTools === tools) debugTools = null })
            debugTools = tools
        } else if (!debugToolsAllowed && debugTools) {
            console.info("Close Debug Tools")
            debugTools.close()
        }
    }

    Component.onCompleted: {
        GlobalHotkeys.registerHotkey("F8", 1)
        applyFullScreen()
        mainStackLayout.forceActiveFocus()
        // An unreadable installation file leaves no project and no login: the window says why.
        const configProblem = Config.fileProblem("")
        if (configProblem !== "" && File.exists(Config.configPath)) {
            console.warn("[config]", configProblem)
            ZelDialogs.showMessageDialog(window, qsTr("Configuration not readable"),
                                         qsTr("%1\n\nRepair or replace it with the "
                                              + "configuration program.").arg(configProblem))
        }
        Config.load()
        updateDebugTools()
        // The first project opens once the first frame is up (the program's start-up opens
        // it), so that the window shows at once.
    }

    onFirstProjectOpenedChanged: makeNextPageAhead()
}
