import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// A running program's question to the operator (POPUP, or a lone INPUT or POPUP_TEXT): one row
// per item of the call's description, the buttons it asks for, and the answers written into the
// call. The answer reaches the call only when the dialog is destroyed, and the call's
// `finished` follows on a later turn of the event loop, after the dialog is gone: a closure of
// a dying dialog would not run. A call that goes while the dialog is open (its program was
// stopped) closes the dialog unanswered.
DialogBase {
    id: dialog

    // A guarded reference: it turns null when the call's program run ends.
    property AsyncProcedureCall apc: null
    // Set once the call has been seen; a later null means it went.
    property bool hadCall: false
    // The description as the call brought it, read once at completion: it must not change
    // under the rows.
    property var popupData: ({})
    // The answers, filled by the rows on acceptance.
    property var popupResults: ({})
    property bool pressedOk: false

    readonly property int popupMode: typeof dialog.popupData.popupMode === "number"
                                     ? dialog.popupData.popupMode : -1
    readonly property string severity: typeof dialog.popupData.severity === "string"
                                       ? dialog.popupData.severity : ""
    readonly property var items: Array.isArray(dialog.popupData.items) ? dialog.popupData.items
                                                                        : []
    // The row that takes the focus: the first input of any kind.
    readonly property int focusIndex: dialog.items.findIndex(
                                          item => !!item && item["@type"] === "input")

    signal collectData(var results)

    function getPopupResults() {
        return dialog.popupResults
    }

    objectName: "basicPopup"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.max(dialog.implicitWidth, 200)
    title: dialog.popupData.title !== undefined && dialog.popupData.title !== null
           ? String(dialog.popupData.title) : ""
    standardButtons: dialog.popupMode === 0 ? Dialog.Ok
                   : dialog.popupMode === 1 ? Dialog.Ok | Dialog.Cancel
                   : dialog.popupMode === 2 ? Dialog.Yes | Dialog.No
                   : Dialog.Close

    onAccepted: {
        dialog.collectData(dialog.popupResults)
        dialog.pressedOk = true
    }
    onApcChanged: {
        if (dialog.apc)
            dialog.hadCall = true
        else if (dialog.hadCall)
            dialog.reject()
    }
    onClosed: dialog.destroy()

    Component.onCompleted: {
        dialog.hadCall = dialog.apc !== null
        if (dialog.apc) {
            const data = dialog.apc.arguments
            dialog.popupData = data && typeof data === "object" && !Array.isArray(data) ? data
                                                                                       : {}
        }
        // Other severities keep the style's highlight.
        if (dialog.severity === "error")
            dialog.palette.highlight = "red"
        else if (dialog.severity === "alert")
            dialog.palette.highlight = "orange"
    }
    Component.onDestruction: {
        if (!dialog.apc)
            return
        const results = dialog.popupResults
        results.result = dialog.pressedOk
        dialog.apc.result = results
        dialog.apc.finishLater()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            objectName: "severityGlyph"
            visible: dialog.severity !== ""
            Layout.margins: 10
            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            font.family: MaterialSymbols.fontFamily
            font.pixelSize: 48
            color: dialog.palette.highlight
            text: {
                switch (dialog.severity) {
                case "info": return MaterialSymbols.info
                case "error": return MaterialSymbols.warning
                case "alert": return MaterialSymbols.report
                case "question": return MaterialSymbols.question_mark
                default: return ""
                }
            }
        }

        ColumnLayout {
            objectName: "popupRows"
            AlignmentGroup.mode: AlignmentGroup.Grouped
            AlignmentGroup.marginMin: 50
            AlignmentGroup.marginMax: 200
            Layout.minimumWidth: 300
            Layout.maximumWidth: 400
            Layout.fillWidth: true
            Layout.margins: 5

            Repeater {
                model: dialog.items

                delegate: Loader {
                    id: rowLoader

                    required property var modelData
                    required property int index
                    readonly property var entry: rowLoader.modelData
                    // Named apart: inside a row, `dialog` is the row's own property.
                    readonly property QtObject popup: dialog
                    readonly property string kind: {
                        const e = rowLoader.entry
                        const type = e ? e["@type"] : undefined
                        if (type === "input") {
                            if (e.readonly === true)
                                return "data"
                            return e.enum !== undefined ? "enum" : "input"
                        }
                        return type === "text" || type === "separator" ? type : ""
                    }

                    Layout.fillWidth: true
                    focus: rowLoader.index === dialog.focusIndex
                    sourceComponent: rowLoader.kind === "input" ? inputRow
                                   : rowLoader.kind === "enum" ? enumRow
                                   : rowLoader.kind === "data" ? dataRow
                                   : rowLoader.kind === "text" ? textRow
                                   : rowLoader.kind === "separator" ? separatorRow
                                   : null

                    Component {
                        id: inputRow
                        PopupInputView {
                            dialog: rowLoader.popup
                            popupEntry: rowLoader.entry
                        }
                    }
                    Component {
                        id: enumRow
                        PopupEnumView {
                            dialog: rowLoader.popup
                            popupEntry: rowLoader.entry
                        }
                    }
                    Component {
                        id: dataRow
                        PopupDataView {
                            dialog: rowLoader.popup
                            popupEntry: rowLoader.entry
                        }
                    }
                    Component {
                        id: textRow
                        PopupTextView {
                            dialog: rowLoader.popup
                            popupEntry: rowLoader.entry
                        }
                    }
                    Component {
                        id: separatorRow
                        PopupSeparator {
                            dialog: rowLoader.popup
                            popupEntry: rowLoader.entry
                        }
                    }
                }
            }
        }
    }
}
