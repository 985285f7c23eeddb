import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.automation
import app.components
import app.dashboard

// A waiting program's dashboard, live and modal, with the buttons its popup mode asks for.
// Closing destroys the popup; the call gets {"result": accepted} as the popup is destroyed and
// `finished` one turn of the event loop later. A call that goes while the popup is open (its
// program was stopped) closes the popup.
DialogBase {
    id: popup

    // A guarded reference: it turns null when the call's program run ends.
    required property AsyncProcedureCall apc
    readonly property var popupData: popup.apc && popup.apc.arguments
                                     && typeof popup.apc.arguments === "object"
                                     ? popup.apc.arguments : ({})
    property var popupResults: ({})
    property bool pressedOk: false
    // Set once the call has been seen; a later null means it went.
    property bool hadCall: false

    readonly property string dashboardName: typeof popup.popupData.name === "string"
                                            ? popup.popupData.name : ""

    title: {
        const title = popup.popupData.title
        return typeof title === "string" && title !== "" ? title : popup.dashboardName
    }
    width: 1280
    height: 720
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    standardButtons: {
        switch (popup.popupData.popupMode) {
        case Statement.PopupOk:
            return Dialog.Ok
        case Statement.PopupOkCancel:
            return Dialog.Ok | Dialog.Cancel
        case Statement.PopupYesNo:
            return Dialog.Yes | Dialog.No
        default:
            return Dialog.Close
        }
    }

    // The name is the project's: shown as it stands, never as markup.
    Binding {
        target: popup.header
        property: "textFormat"
        value: Text.PlainText
    }

    onAccepted: popup.pressedOk = true
    onApcChanged: {
        if (popup.apc)
            popup.hadCall = true
        else if (popup.hadCall)
            popup.close()
    }
    onClosed: popup.destroy()
    Component.onCompleted: popup.hadCall = popup.apc !== null
    Component.onDestruction: {
        const call = popup.apc
        if (!call)
            return
        const results = popup.popupResults
        results.result = popup.pressedOk
        call.result = results
        call.finishLater()
    }

    DashboardEditor {
        id: editor
        objectName: "popupEditor"

        anchors.fill: parent
        dashboard: DashboardManager.find(popup.dashboardName)
        apc: popup.apc
    }
}
