import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.net
import zel.utils
import app.components
import app.dialogs

// A small floating dialog for trying the instance network by hand: the role of this instance,
// the server switched on and off, a connection to a serving instance, the registry and the
// mirrored model dumped to the log, and the client's four requests sent one at a time. Holds no
// state: every control reads or writes Net, so it follows changes made elsewhere.
DialogBase {
    id: dialog

    title: "Debug Tools"
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    resizable: true
    width: 150
    height: 150
    minimumWidth: 150
    minimumHeight: 150
    // With no automatic close, this is the way out.
    standardButtons: Dialog.Close

    ScrollView {
        id: scrollView

        anchors.fill: parent
        implicitWidth: 300
        implicitHeight: 200
        contentWidth: flow.width
        contentHeight: flow.height
        clip: true

        FlexFlow {
            id: flow

            objectName: "flow"

            flow: FlexFlow.LeftToRight
            spacing: 2
            maxRowHeight: scrollView.width
            distributeHeight: true

            Label {
                objectName: "roleLabel"
                text: "Role: " + ZelQml.enumKey("zel::Net::Role", Net.role)
                verticalAlignment: Text.AlignVCenter
            }
            Button {
                text: "Server"
                checkable: true
                checked: Net.serverRunning
                onToggled: {
                    Net.serverRunning = checked
                    // The click set the check mark itself; Net decides, also when the listen
                    // fails.
                    checked = Qt.binding(() => Net.serverRunning)
                }
            }
            Button {
                text: "Connect..."
                checked: Net.connectedToHost
                onClicked: {
                    if (Net.connectedToHost) {
                        Net.disconnectFromHost()
                        return
                    }
                    ZelDialogs.showInputDialog(dialog.contentItem, "Connect to server",
                                               "zel://localhost",
                                               input => Net.connectToHost(input.text))
                }
            }
            Button {
                text: "Dump"
                onClicked: Net.dump()
            }
            Button {
                text: "Show ModelFlat Data"
                onClicked: console.debug(JSON.stringify(Net.modelFlatData(), null, 2))
            }
            Button {
                text: "Subscribe All"
                onClicked: Net.subscribe()
            }
            Button {
                text: "Unsubscribe All"
                onClicked: Net.unsubscribe()
            }
            Button {
                text: "Poll All"
                onClicked: Net.poll()
            }
            Button {
                text: "Request Model (Flat)"
                onClicked: Net.requestModelFlat()
            }
        }
    }
}
