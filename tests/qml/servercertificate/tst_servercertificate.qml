import QtQuick
import QtQuick.Controls
import QtTest
import zel.net
import app.dialogs

TestCase {
    id: testCase
    name: "ServerCertificatePrompt"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var prompt: null

    function init() {
        Server.prepare(Net)
        prompt = ZelDialogs.createObject("app", "ServerCertificatePrompt", testCase, {})
        verify(prompt)
    }

    function cleanup() {
        Net.disconnectFromHost()
        prompt.destroy()
        prompt = null
        // Whatever a case left open goes with it.
        for (let i = Overlay.overlay.children.length - 1; i >= 0; --i) {
            const popup = Overlay.overlay.children[i]
            if (popup.close)
                popup.close()
        }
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

    function visibleIn(name) {
        return findItem(Overlay.overlay, item => item.objectName === name && item.visible)
    }

    // The question's dialog, once it is laid out.
    function question() {
        tryVerify(() => prompt.question !== null && prompt.question.opened)
        return prompt.question
    }

    function button(dialog, text) {
        const find = () => findItem(dialog.contentItem.parent.parent,
                                    item => item.text === text && item.visible
                                    && item.clicked !== undefined)
        tryVerify(() => find() !== null && find().width > 0)
        waitForRendering(testCase)
        return find()
    }

    function test_acceptShownFingerprint() {
        Net.connectToHost(Server.url)
        const dialog = question()
        const text = findItem(dialog.contentItem, item => item.objectName === "descriptionLabel").text
        verify(text.indexOf(Server.fingerprint) >= 0, text)
        verify(dialog.title.indexOf(Net.pendingServer) >= 0)
        compare(Net.connectedToHost, false)
        mouseClick(button(dialog, "Yes"))
        tryCompare(Net, "connectedToHost", true)
        compare(Net.pendingFingerprint, "")
        tryCompare(prompt, "question", null)

        // Known now: the next connection asks nothing.
        Net.disconnectFromHost()
        Net.connectToHost(Server.url)
        tryCompare(Net, "connectedToHost", true)
        compare(prompt.question, null)
    }

    function test_refuse() {
        Net.connectToHost(Server.url)
        const dialog = question()
        mouseClick(button(dialog, "No"))
        tryCompare(prompt, "question", null)
        compare(Net.pendingFingerprint, "")
        compare(Net.connectedToHost, false)

        // Not kept: asked again.
        Net.connectToHost(Server.url)
        question()
        compare(Net.pendingFingerprint, Server.fingerprint)
    }

    function test_changedCertificateRefused() {
        Net.connectToHost(Server.url)
        mouseClick(button(question(), "Yes"))
        tryCompare(Net, "connectedToHost", true)
        Net.disconnectFromHost()
        const first = Server.fingerprint
        Server.renew()
        verify(Server.fingerprint !== first)

        ignoreWarning(new RegExp("^\\[net\\] Refused the server .*" + Server.fingerprint
                                 + ", but the one accepted for it is " + first))
        Net.connectToHost(Server.url)
        tryVerify(() => visibleIn("messageLabel") !== null)
        const message = visibleIn("messageLabel").text
        verify(message.indexOf(first) >= 0, message)
        verify(message.indexOf(Server.fingerprint) >= 0, message)
        compare(prompt.question, null)
        compare(Net.connectedToHost, false)
    }
}
