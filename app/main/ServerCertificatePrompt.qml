import QtQuick
import QtQuick.Templates as T
import zel.net
import app.dialogs

// The person's side of a station's TLS: at the first connection to a server it asks whether to
// accept the server's certificate (by its fingerprint, to compare with what the server's window
// shows), and it says why a connection was refused: a certificate that changed since it was
// accepted, or a server that speaks the other transport.
Item {
    id: prompt

    // The open question, while Net waits for the answer.
    property var question: null

    function ask() {
        if (Net.pendingFingerprint !== "" && !question) {
            question = ZelDialogs.showBasicDialog(prompt, {
                objectName: "serverCertificateQuestion",
                title: qsTr("Accept the certificate of %1?").arg(Net.pendingServer),
                text: qsTr("This station has not connected to %1 before. The server's "
                           + "certificate has the SHA-256 fingerprint\n\n%2\n\nCompare it with "
                           + "the one the server's window shows (TLS in its header) before you "
                           + "accept it. This station then connects to %1 only while the "
                           + "server keeps this certificate.")
                      .arg(Net.pendingServer).arg(Net.pendingFingerprint),
                standardButtons: T.Dialog.Yes | T.Dialog.No
            }, () => Net.acceptFingerprint(), () => Net.refuseFingerprint())
            if (question)
                question.closed.connect(() => { prompt.question = null })
        } else if (Net.pendingFingerprint === "" && question) {
            // The connection went while the question was open.
            question.close()
        }
    }

    Connections {
        target: Net

        function onPendingFingerprintChanged() {
            prompt.ask()
        }

        function onConnectionRefused(message) {
            ZelDialogs.showMessageDialog(prompt, qsTr("Connection refused"), message)
        }
    }
}
