import QtQuick
import QtQuick.Controls
import QtTest
import zel.net
import app.dialogs

TestCase {
    id: testCase
    name: "DebugTools"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var dialog: null

    TextInput {
        id: editor
        width: 100
        height: 20
    }

    function init() {
        Net.disconnectFromHost()
        Net.serverRunning = false
        Peer.clearLines()
        Log.clear()
        dialog = ZelDialogs.createObject("app", "DebugTools", testCase, {})
        verify(dialog)
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForItemPolished(flow())
    }

    function cleanup() {
        dialog.destroy()
        dialog = null
        Net.disconnectFromHost()
        Net.serverRunning = false
        tryCompare(Peer, "connections", 0)
    }

    function findItem(root, test) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (test(child))
                return child
            const found = findItem(child, test)
            if (found)
                return found
        }
        return null
    }

    function flow() {
        return findItem(dialog.contentItem, item => item.objectName === "flow")
    }

    function control(text) {
        return findItem(dialog.contentItem, item => item.text === text)
    }

    // A button of the input dialog, once its box has laid it out.
    function overlayButton(text) {
        const find = () => findItem(Overlay.overlay, item => item.text === text && item.visible
                                     && item.clicked !== undefined)
        tryVerify(() => find() !== null && find().width > 0)
        waitForRendering(testCase)
        return find()
    }

    function inputDialogField() {
        return findItem(Overlay.overlay, item => item.visible && item.selectAll !== undefined
                        && item.echoMode !== undefined && item !== editor)
    }

    // Clicks a control of the dialog, made large enough first for every control to show.
    function click(text) {
        if (dialog.width < 700) {
            dialog.width = 700
            dialog.height = 300
            waitForItemPolished(flow())
            waitForRendering(testCase)
        }
        const item = control(text)
        verify(item, text)
        mouseClick(item)
    }

    function roleText() {
        return findItem(dialog.contentItem, item => item.objectName === "roleLabel").text
    }

    function test_frame() {
        editor.forceActiveFocus()
        dialog.close()
        tryCompare(dialog, "visible", false)
        dialog.open()
        tryCompare(dialog, "opened", true)
        // Opening it leaves the keyboard where it was.
        verify(editor.activeFocus)
        compare(dialog.title, "Debug Tools")
        compare(dialog.modal, false)
        compare(dialog.closePolicy, Popup.NoAutoClose)
        compare(dialog.resizable, true)
        compare([dialog.width, dialog.height], [150, 150])
        compare([dialog.minimumWidth, dialog.minimumHeight], [150, 150])

        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 590)
        verify(dialog.opened)

        const f = flow()
        compare(f.flow, 1)
        compare(f.spacing, 2)
        compare(f.distributeHeight, true)
        const texts = []
        for (let i = 0; i < f.children.length; ++i)
            texts.push(f.children[i].text)
        compare(texts, ["Role: Standalone", "Server", "Connect...", "Dump",
                        "Show ModelFlat Data", "Subscribe All", "Unsubscribe All", "Poll All",
                        "Request Model (Flat)"])
        compare(control("Server").checkable, true)
        compare(control("Connect...").checkable, false)
    }

    // Rows wrap at the visible width and each is stretched to fill it.
    function test_rewrap() {
        function rows() {
            const f = flow()
            const ends = {}
            for (let i = 0; i < f.children.length; ++i) {
                const child = f.children[i]
                ends[child.y] = Math.max(ends[child.y] ?? 0, child.x + child.width)
            }
            return ends
        }
        dialog.width = 700
        waitForItemPolished(flow())
        const wide = rows()
        dialog.width = 250
        waitForItemPolished(flow())
        const narrow = rows()
        verify(Object.keys(narrow).length > Object.keys(wide).length,
               JSON.stringify([wide, narrow]))
        const visible = flow().maxRowHeight
        verify(visible > 0 && visible < 250)
        for (const y in narrow)
            fuzzyCompare(narrow[y], visible, 1, "row at " + y)
    }

    function test_server() {
        compare(roleText(), "Role: Standalone")
        compare(control("Server").checked, false)
        compare(control("Connect...").checked, false)

        click("Server")
        compare(Net.serverRunning, true)
        compare(roleText(), "Role: Server")
        compare(control("Server").checked, true)
        click("Server")
        compare(Net.serverRunning, false)
        compare(roleText(), "Role: Standalone")
        compare(control("Server").checked, false)

        // Started elsewhere, the dialog follows.
        Net.serverRunning = true
        compare(control("Server").checked, true)
        compare(roleText(), "Role: Server")
        Net.serverRunning = false
        compare(control("Server").checked, false)
    }

    // A port that someone else holds: a warning, the role stays and so does the check mark.
    function test_listenFails() {
        verify(Peer.occupy())
        ignoreWarning(/^\[net\] listen failed:/)
        click("Server")
        Peer.release()
        compare(Net.serverRunning, false)
        compare(roleText(), "Role: Standalone")
        compare(control("Server").checked, false)

        // The binding survived the refused click.
        Net.serverRunning = true
        compare(control("Server").checked, true)
    }

    function test_connect() {
        // Not a client: the requests go nowhere.
        click("Poll All")
        click("Request Model (Flat)")
        click("Subscribe All")
        click("Unsubscribe All")

        click("Connect...")
        tryVerify(() => inputDialogField() !== null)
        compare(inputDialogField().text, "zel://localhost")
        verify(findItem(Overlay.overlay, item => item.text === "Connect to server"))
        mouseClick(overlayButton("Cancel"))
        tryVerify(() => inputDialogField() === null)
        compare(Net.role, Net.Standalone)

        click("Connect...")
        tryVerify(() => inputDialogField() !== null)
        // Typed, as the dialog takes what the user edits.
        const field = inputDialogField()
        tryVerify(() => field.activeFocus)
        field.selectAll()
        for (const character of "zel://127.0.0.1:" + Peer.port)
            keyClick(character)
        compare(field.text, "zel://127.0.0.1:" + Peer.port)
        mouseClick(overlayButton("OK"))
        tryCompare(Net, "connectedToHost", true)
        compare(roleText(), "Role: Client")
        compare(control("Connect...").checked, true)
        // What a new client asks for by itself, and nothing of the clicks before.
        tryCompare(Peer, "lines", ['{"@c":"model_req"}', '{"@c":"subscribe"}'])
        tryVerify(() => inputDialogField() === null)

        Peer.clearLines()
        click("Subscribe All")
        click("Unsubscribe All")
        click("Poll All")
        click("Request Model (Flat)")
        tryCompare(Peer, "lines", ['{"@c":"subscribe"}', '{"@c":"unsubscribe"}',
                                   '{"@c":"poll"}', '{"@c":"model_flat_req"}'])

        // Connected, the button disconnects at once and asks nothing.
        click("Connect...")
        compare(Net.connectedToHost, false)
        compare(roleText(), "Role: Standalone")
        compare(control("Connect...").checked, false)
        compare(inputDialogField(), null)
        tryCompare(Peer, "connections", 0)
    }

    function test_connectClosedPort() {
        click("Connect...")
        tryVerify(() => inputDialogField() !== null)
        // Typed: the dialog takes only what the user edits, and its untouched default
        // "zel://localhost" would reach whatever instance of another test listens on the
        // default port.
        const field = inputDialogField()
        tryVerify(() => field.activeFocus)
        field.selectAll()
        const address = "zel://127.0.0.1:" + Peer.closedPort()
        for (const character of address)
            keyClick(character)
        compare(field.text, address)
        ignoreWarning(/^\[net\] Connection failure:/)
        mouseClick(overlayButton("OK"))
        tryVerify(() => Log.messages.some(m => m.startsWith("[net] Connection failure:")))
        compare(Net.connectedToHost, false)
        compare(roleText(), "Role: Standalone")
        compare(control("Connect...").checked, false)
    }

    function test_logs() {
        click("Show ModelFlat Data")
        tryVerify(() => Log.messages.includes(JSON.stringify(Net.modelFlatData(), null, 2)))
        click("Dump")
    }

    // Made as the main window makes it at start-up; its Close button ends it.
    function test_openedByTheWindow() {
        const titled = () => findItem(Overlay.overlay, item => item.text === "Debug Tools"
                                      && item !== dialog.header)
        compare(titled(), null)
        dialog.close()
        tryCompare(dialog, "visible", false)
        ZelDialogs.customDialogHelper(testCase, "app", "DebugTools", {})
        tryVerify(() => titled() !== null)
        mouseClick(overlayButton("Close"))
        tryVerify(() => titled() === null)
    }

    function test_screenshot() {
        dialog.width = 330
        dialog.height = 220
        waitForItemPolished(flow())
        waitForRendering(testCase)
        verify(Peer.screenshot(testCase, "debugtools.png"))
    }
}
