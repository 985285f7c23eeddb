import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.serialize
import zel.utils
import app.components
import app.core
import app.flowsheet

// The working area of one flowsheet page: the editor, the mode panel, the floating toolbox and
// the property panel of the focused element, and the flowsheet's keyboard commands. Every
// container follows the one mode of the FlowSheet; each keeps its page's view position.
Item {
    id: container

    required property SheetSpace sheetSpace
    readonly property bool editing: FlowSheet.currentMode === FlowSheet.Edit
    readonly property alias editor: editor
    readonly property alias symbolsDialog: symbolsDialog
    readonly property alias sidePanel: sidePanel
    readonly property alias modeButtons: modeButtons

    Layout.fillWidth: true
    Layout.fillHeight: true

    // Paste and duplicate: the new elements, left selected by the paste, move 10 right and down.
    // One cluster, so that a single undo takes the whole paste away.
    function pasteShifted(json) {
        const page = container.sheetSpace
        const history = page.history
        history.beginCluster()
        page.paste(NameRegistry, json)
        const record = page.recordSelectedObjectsLocation()
        page.updateSelectedObjectsLocation(Qt.point(10, 10), record)
        history.endCluster()
    }

    // The editing commands; true when the key was one of them.
    function editKey(event) {
        const page = container.sheetSpace
        if (!container.editing || !page)
            return false
        const ctrl = event.modifiers === Qt.ControlModifier
        const ctrlShift = event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier)
        // Ctrl+D duplicates; on X11 Qt counts it among the Delete keys too, so it goes first.
        if (ctrl && event.key === Qt.Key_D) {
            container.pasteShifted(page.copy(NameRegistry))
        } else if (event.matches(StandardKey.Delete)) {
            page.removeSelection()
        } else if (event.matches(StandardKey.SelectAll)) {
            page.selectAll(true)
        } else if (event.matches(StandardKey.Cut)) {
            Clipboard.setJson(MimeType.flowsheetSelection, page.copy(NameRegistry))
            page.removeSelection()
        } else if (event.matches(StandardKey.Copy)) {
            Clipboard.setJson(MimeType.flowsheetSelection, page.copy(NameRegistry))
        } else if (event.matches(StandardKey.Paste)) {
            container.pasteShifted(Clipboard.getJson(MimeType.flowsheetSelection))
        } else if (ctrlShift && event.key === Qt.Key_Z) {
            page.history.rewind()
            page.history.dump()
        } else if (ctrlShift && event.key === Qt.Key_Y) {
            page.history.forward()
            page.history.dump()
        } else if (ctrl && event.key === Qt.Key_Z) {
            page.history.rewindCluster()
        } else if (ctrl && event.key === Qt.Key_Y) {
            page.history.forwardCluster()
        } else if (ctrl && event.key === Qt.Key_H) {
            page.history.dump()
        } else {
            return false
        }
        return true
    }

    // The mode and view keys, in every mode and only without any modifier.
    function modeKey(event) {
        if (event.modifiers !== Qt.NoModifier)
            return false
        const role = AccountManager.activeRole
        switch (event.key) {
        case Qt.Key_V:
            FlowSheet.currentMode = FlowSheet.Normal
            return true
        case Qt.Key_C:
            if (!role.manualControl)
                return false
            FlowSheet.currentMode = FlowSheet.Control
            return true
        case Qt.Key_E:
            if (!role.hardwareConfiguration)
                return false
            FlowSheet.currentMode = container.editing ? FlowSheet.Normal : FlowSheet.Edit
            return true
        case Qt.Key_P:
            FlowSheet.lockPanZoom = !FlowSheet.lockPanZoom
            return true
        case Qt.Key_Equal:
            if (FlowSheet.lockPanZoom)
                return false
            editor.scale = 1
            editor.x = 0
            editor.y = 0
            return true
        }
        return false
    }

    Keys.onPressed: event => {
        const edited = container.editKey(event)
        const moded = container.modeKey(event)
        event.accepted = edited || moded
    }

    // Each page keeps its own view: the editor starts where the page was left.
    function restoreView() {
        const page = container.sheetSpace
        if (!page)
            return
        editor.x = page.location.x
        editor.y = page.location.y
        editor.scale = page.scale
    }

    SheetSpaceEditor {
        id: editor

        objectName: "sheetEditor"
        sheetDelegate: container.sheetSpace
        editable: container.editing
        locked: FlowSheet.lockPanZoom
        gridVisible: editor.editable
        focus: true

        onSheetDelegateChanged: container.restoreView()
        onXChanged: {
            const page = container.sheetSpace
            if (page)
                page.location = Qt.point(editor.x | 0, page.location.y)
        }
        onYChanged: {
            const page = container.sheetSpace
            if (page)
                page.location = Qt.point(page.location.x, editor.y | 0)
        }
        onScaleChanged: {
            if (container.sheetSpace)
                container.sheetSpace.scale = editor.scale
        }
    }

    FlowSheetButtons {
        id: modeButtons

        objectName: "modeButtons"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 10
        visible: AccountManager.activeRole.manualControl
                 || AccountManager.activeRole.hardwareConfiguration
    }

    DialogBase {
        id: symbolsDialog

        objectName: "symbolsDialog"
        readonly property bool wanted: container.editing && container.visible

        title: qsTr("Symbols")
        resizable: true
        minimumWidth: 100
        minimumHeight: 100
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose

        onWantedChanged: symbolsDialog.follow()

        function follow() {
            if (symbolsDialog.wanted)
                symbolsDialog.open()
            else
                symbolsDialog.close()
        }

        SymbolMenu {
            id: toolbox

            objectName: "toolbox"
            anchors.fill: parent
            focus: true
            Keys.forwardTo: [container]
        }
    }

    RightSidePanel {
        id: sidePanel

        objectName: "sidePanel"
        sheetSpace: container.sheetSpace
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 10
        width: 200
    }

    // The toolbox goes to the container's corner once, when the container has its place in the
    // window; later moves of the container leave it where the user put it.
    property bool dialogPlaced: false

    function placeDialog() {
        if (container.dialogPlaced || !container.Window.window || !symbolsDialog.parent)
            return
        container.dialogPlaced = true
        const corner = container.mapToItem(symbolsDialog.parent, 10, 10)
        symbolsDialog.x = corner.x
        symbolsDialog.y = corner.y
    }

    Connections {
        target: container.dialogPlaced ? null : container.Window.window
        ignoreUnknownSignals: true

        function onFrameSwapped() {
            container.placeDialog()
        }
    }

    Component.onCompleted: {
        container.restoreView()
        symbolsDialog.follow()
    }
}
