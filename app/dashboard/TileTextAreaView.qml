import QtQuick
import QtQuick.Controls
import zel.core
import app.components
import app.core
import app.dashboard

// A text area tile: the parameter's value as text, edited in place. A parameter of the Generic
// type that holds a text is shown and written unchanged; any other value goes through its GUI
// data's display text and conversion (unit, decimals, clamping). Editing finishes when the area
// loses the focus; only text that the operator changed after taking the focus is written, so a
// click in and out writes nothing (a write would take the parameter back from a controller).
// While the operator's text is unwritten, incoming values leave it alone; every other time the
// area shows the parameter as it is, re-read at once after each write. Editing needs the
// tile's `enabled`, a writable parameter, GUI data that is not read-only and the right to
// operate by hand. Text that gives no value writes nothing: the area shows the parameter again,
// framed red, with the reason in a note below it until the next edit. A value that no longer
// comes from its instrument (see ParamGuiData.stale) is greyed, and hovering the area tells why
// and when a value was last read.
Item {
    id: view

    required property TileTextArea tile
    property DashboardTile container

    readonly property Parameter param: view.tile && view.tile.parameter ? view.tile.parameter
                                                                        : null
    readonly property ParamGuiData guiData: view.param
                                            ? view.param.createComponent(Parameter.CID_Gui)
                                            : null
    // Reading `poll` enlists the parameter with its device's poller.
    readonly property var pollValue: view.param ? view.param.poll : undefined
    readonly property bool stringDetected: view.guiData !== null
                                           && view.guiData.type === DataType.Generic
                                           && typeof view.pollValue === "string"
    readonly property string shownText: view.stringDetected ? view.pollValue
                                      : view.guiData ? view.guiData.display : ""
    readonly property bool writable: view.param !== null && view.param.writable
                                     && !(view.guiData !== null && view.guiData.readOnly)
    readonly property bool manualControl: AccountManager.activeRole
                                          ? AccountManager.activeRole.manualControl : false
    readonly property bool stale: view.guiData !== null && view.guiData.stale
    readonly property string staleNote: view.stale ? view.guiData.staleReason : ""
    // The operator changed the text since the area took the focus.
    property bool modified: false
    // Why the last text was not written; empty after a write.
    property string refusal: ""
    readonly property alias textArea: area
    readonly property alias frame: frame

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    // Shows the parameter again unless the operator's text waits to be written.
    function refresh() {
        if (!view.modified)
            area.text = view.shownText
    }

    function finish() {
        const edited = view.modified
        view.modified = false
        if (edited) {
            if (!view.guiData) {
                console.warn("[dashboard] No parameter bound to Text Area")
            } else if (!area.enabled) {
                // Writability or the right to operate went while the text was typed.
            } else if (view.stringDetected) {
                view.param.value = area.text
                view.param.pollChanged()
            } else {
                view.refusal = view.guiData.writeDisplay(area.text)
                view.guiData.displayChanged()
            }
        }
        view.refresh()
    }

    onShownTextChanged: view.refresh()
    Component.onCompleted: view.refresh()

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Text Area"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    // Outside the scroll view, whose clipping would cut the border at fractional scales.
    Rectangle {
        id: frame

        objectName: "textAreaFrame"
        anchors.fill: parent
        visible: view.tile.border
        color: view.palette.base
        border.width: 1
        border.color: view.refusal !== "" ? refusalNote.frameColor
                                          : TileViewSupport.color(view.tile.borderColor)

        EmbeddedText {
            objectName: "unitLabel"
            text: view.guiData ? view.guiData.displayUnit : ""
            textFormat: Text.PlainText
        }
    }

    ScrollView {
        id: scroll

        objectName: "textAreaScroll"
        anchors.fill: parent

        TextArea {
            id: area

            objectName: "tileTextArea"
            enabled: view.tile.enabled && view.writable && view.manualControl
            textFormat: TextEdit.PlainText
            color: view.stale && !area.activeFocus ? area.palette.placeholderText
                                                   : area.palette.text
            // Hovering tells why the value is greyed, on every platform.
            hoverEnabled: true
            // The text first: a tip shown with no text yet keeps none.
            ToolTip.text: view.staleNote
            ToolTip.visible: view.staleNote !== "" && area.hovered && !area.activeFocus

            onActiveFocusChanged: {
                if (area.activeFocus) {
                    view.modified = false
                    view.refusal = ""
                } else {
                    view.finish()
                }
            }
            onTextChanged: {
                if (area.activeFocus && area.text !== view.shownText)
                    view.modified = true
            }

            Keys.onPressed: event => {
                if (!view.tile.singleLine)
                    return
                switch (event.key) {
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    event.accepted = true
                    area.focus = false
                    break
                case Qt.Key_Tab:
                    event.accepted = true
                    area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    break
                case Qt.Key_Backtab:
                    event.accepted = true
                    area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    break
                default:
                    break
                }
            }
        }
    }

    RefusalNote {
        id: refusalNote

        objectName: "refusalNote"
        reason: view.refusal
    }
}
