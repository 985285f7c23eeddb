import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Dialogs
import QtQuick.Layouts
import FusionTweaks
import app.automation.delegate
import app.components
import app.core
import app.dialogs
import app.icons
import zel.automation
import zel.serialize
import zel.utils

// The editor of one program's statement tree: run controls, import and export, the settings
// button and the edit buttons above a scrolling surface with the tree, rubber-band selection,
// the editing keys, undo and redo on the program's own history and zoom with Ctrl and the
// wheel. Selection and insertion cursor are the one shared StatementTreeSelection, so the keys
// act on them whichever editor they are typed in; a paste may land in another editor's program.
FocusScope {
    id: editor

    required property Program program
    // Handed on unchanged to the program properties dialog.
    property var selectProgramFunc
    // The program as compact JSON text at the last click of the export button; the file gets
    // this snapshot, not what the program became while the dialog was open.
    property string jsonProgram: ""
    property bool allowSaveLoad: true
    property bool canEditProgram: true
    property bool activeEditor: true
    property bool canSplitAndClose: false

    signal splitEditor()
    signal close()

    // "name(a,b)": the program's name and its argument names, as a CALL of it reads.
    readonly property string settingsLabel: {
        const p = editor.program
        if (!p)
            return ""
        const names = []
        const list = p.arguments
        for (let i = 0; list && i < list.length; ++i) {
            const argument = list.get(i)
            names.push(argument ? argument.name : "")
        }
        return names.length > 0 ? p.name + "(" + names.join(",") + ")" : p.name
    }

    implicitWidth: contents.implicitWidth
    implicitHeight: contents.implicitHeight

    // Drawn as one layer: the tree's many items are composed once per change, not per frame.
    layer.enabled: true
    layer.samples: 0

    function startImport() {
        if (editor.program && editor.program.sequence && editor.program.sequence.size > 0) {
            ZelDialogs.showOkCancelDialog(importButton, qsTr("Replace program?"),
                                          qsTr("Importing a program will remove the old actions."),
                                          () => openProgramDialog.open())
            return
        }
        openProgramDialog.open()
    }

    // Takes only the file's "sequence": name, section, arguments and settings stay.
    function importFrom(url) {
        if (!editor.program)
            return
        const json = ProgramFiles.readJson(File.urlToPath(url), editor)
        if (!json)
            return
        editor.program.sequenceFromJson(json.sequence)
        ProjectManager.setShouldSave()
    }

    function startExport() {
        if (!editor.program)
            return
        editor.jsonProgram = JSON.stringify(JsonContext.toJson(editor.program))
        saveProgramDialog.open()
    }

    function exportTo(url) {
        if (editor.jsonProgram === "")
            return
        ProgramFiles.write(File.urlToPath(url), JSON.parse(editor.jsonProgram), editor)
    }

    function openSettings() {
        ZelDialogs.customDialogHelper(editor, "app.automation", "ProgramPropertiesDialog",
                                      { program: editor.program,
                                        selectProgramFunc: editor.selectProgramFunc })
    }

    // The editing keys, first match wins. Those that change the program act only while it may
    // be edited; the event is then not taken, so that it goes on to the parents.
    function handleKey(event) {
        const p = editor.program
        const edit = editor.canEditProgram
        event.accepted = false
        if (event.matches(StandardKey.Delete)) {
            if (!edit)
                return
            StatementTreeSelection.remove()
        } else if (event.matches(StandardKey.SelectAll)) {
            if (p)
                StatementTreeSelection.selectAll(p.sequence)
        } else if (event.matches(StandardKey.Cut)) {
            if (!edit)
                return
            Clipboard.setJson(MimeType.statementSequence, StatementTreeSelection.copy())
            StatementTreeSelection.remove()
        } else if (event.matches(StandardKey.Copy)) {
            Clipboard.setJson(MimeType.statementSequence, StatementTreeSelection.copy())
        } else if (event.matches(StandardKey.Paste)) {
            if (!edit)
                return
            const json = Clipboard.getJson(MimeType.statementSequence)
            if (json !== null && json !== undefined && StatementTreeSelection.cursorSequence)
                StatementTreeSelection.paste(StatementTreeSelection.cursorSequence,
                                             StatementTreeSelection.cursorIndex, json)
        } else if (event.matches(StandardKey.Undo)) {
            if (!edit)
                return
            if (p && p.objectHistory)
                p.objectHistory.rewindCluster()
        } else if (event.matches(StandardKey.Redo)) {
            if (!edit)
                return
            if (p && p.objectHistory)
                p.objectHistory.forwardCluster()
        } else if (event.key === Qt.Key_H
                   && event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier)) {
            if (p && p.objectHistory)
                p.objectHistory.dump()
            return
        } else if (event.key === Qt.Key_Slash && event.modifiers === Qt.ControlModifier) {
            if (!edit)
                return
            StatementTreeSelection.toggleInactive()
        } else {
            return
        }
        event.accepted = true
    }

    Keys.onPressed: event => editor.handleKey(event)

    // The last scroll position of each program comes back with it.
    onProgramChanged: Qt.callLater(editor._restoreViewPosition)
    Component.onCompleted: Qt.callLater(editor._restoreViewPosition)

    function _restoreViewPosition() {
        if (editor.program)
            flickable.contentY = editor.program.viewPositionY
    }

    ColumnLayout {
        id: contents

        objectName: "contents"
        anchors.fill: parent
        spacing: 0
        enabled: editor.canEditProgram

        FileDialog {
            id: saveProgramDialog

            objectName: "saveProgramDialog"
            fileMode: FileDialog.SaveFile
            nameFilters: [qsTr("ZEL program file (*.zels)")]
            title: qsTr("Export Program")
            onAccepted: editor.exportTo(saveProgramDialog.selectedFile)
        }

        FileDialog {
            id: openProgramDialog

            objectName: "openProgramDialog"
            fileMode: FileDialog.OpenFile
            nameFilters: [qsTr("ZEL program file (*.zels)")]
            title: qsTr("Import Program")
            onAccepted: editor.importFrom(openProgramDialog.selectedFile)
        }

        ToolBar {
            id: toolBar

            objectName: "toolBar"
            Layout.fillWidth: true

            // What every tool needs at its own width, the settings button its gear (the
            // program's name elides beside it). On a narrower bar (an editor beside another on
            // a small screen) import, export, the toggle, split and verify go into the overflow
            // menu, so that close and the run controls stay whole on the bar.
            readonly property real wantedWidth: {
                const tools = [runnerControls, toggleInactiveButton]
                if (editor.allowSaveLoad)
                    tools.push(saveLoadSeparator, importButton, exportButton)
                if (editor.canSplitAndClose)
                    tools.push(splitButton, closeButton)
                if (Config.debug)
                    tools.push(verifyButton)
                let sum = toolRow.spacing * tools.length + settingsButton.Layout.minimumWidth
                for (const tool of tools)
                    sum += tool.implicitWidth
                return sum
            }
            readonly property bool overflows: toolBar.availableWidth < toolBar.wantedWidth

            RowLayout {
                id: toolRow

                anchors.fill: parent

                ProgramRunnerControls {
                    id: runnerControls

                    objectName: "runnerControls"
                    Layout.minimumWidth: implicitWidth
                    Layout.maximumWidth: implicitWidth
                    Layout.fillHeight: true
                    program: editor.program
                    argumentListBuilder: () => editor.program ? editor.program.defaultArguments()
                                                              : []
                }

                ToolSeparator {
                    id: saveLoadSeparator

                    objectName: "saveLoadSeparator"
                    // It sets import and export apart, which the overflow menu holds then.
                    visible: editor.allowSaveLoad && !toolBar.overflows
                    Layout.fillHeight: true
                }

                IconToolButton {
                    id: importButton

                    objectName: "importButton"
                    text: MaterialSymbols.file_open
                    visible: editor.allowSaveLoad && !toolBar.overflows
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Import a program, replacing the current program")
                    onClicked: editor.startImport()
                }

                IconToolButton {
                    id: exportButton

                    objectName: "exportButton"
                    text: MaterialSymbols.save
                    visible: editor.allowSaveLoad && !toolBar.overflows
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Export this program")
                    onClicked: editor.startExport()
                }

                ToolButton {
                    id: settingsButton

                    objectName: "settingsButton"
                    enabled: true
                    Layout.fillWidth: true
                    Layout.minimumWidth: settingsGear.implicitWidth + settingsButton.leftPadding
                                         + settingsButton.rightPadding
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Program settings & arguments")
                    onClicked: editor.openSettings()

                    contentItem: RowLayout {
                        clip: true
                        width: Math.min(settingsButton.width, implicitWidth)

                        Text {
                            id: settingsGear

                            objectName: "settingsGear"
                            font.family: MaterialSymbols.fontFamily
                            font.pixelSize: 24
                            text: MaterialSymbols.settings
                            color: settingsButton.palette.buttonText
                        }

                        Label {
                            objectName: "settingsLabel"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: editor.settingsLabel
                        }
                    }
                }

                IconToolButton {
                    id: toggleInactiveButton

                    objectName: "toggleInactiveButton"
                    text: MaterialSymbols.code_off
                    visible: !toolBar.overflows
                    enabled: StatementTreeSelection.valid
                    ToolTip.visible: hovered
                    ToolTip.text: "Toggle active state of the currently selected commands. "
                                  + "Inactive commands are skipped during execution. "
                                  + "Shortcut: Ctrl+/"
                    onClicked: StatementTreeSelection.toggleInactive()
                }

                IconToolButton {
                    id: splitButton

                    objectName: "splitButton"
                    text: MaterialSymbols.splitscreen_vertical_add
                    visible: editor.canSplitAndClose && !toolBar.overflows
                    ToolTip.visible: hovered
                    ToolTip.text: "Split editor"
                    onClicked: editor.splitEditor()
                }

                IconToolButton {
                    id: overflowButton

                    objectName: "overflowButton"
                    text: MaterialSymbols.more_vert
                    visible: toolBar.overflows
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("More tools")
                    onClicked: overflowMenu.popup(overflowButton, 0, overflowButton.height)
                }

                IconToolButton {
                    id: closeButton

                    objectName: "closeButton"
                    text: MaterialSymbols.close
                    visible: editor.canSplitAndClose
                    ToolTip.visible: hovered
                    ToolTip.text: "Close editor"
                    onClicked: editor.close()
                }

                IconToolButton {
                    id: verifyButton

                    objectName: "verifyButton"
                    text: MaterialSymbols.developer_mode
                    visible: Config.debug && !toolBar.overflows
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Verify this program")
                    onClicked: {
                        if (editor.program)
                            editor.program.verify()
                    }
                }
            }

            Menu {
                id: overflowMenu

                objectName: "overflowMenu"

                MenuItem {
                    objectName: "importItem"
                    text: qsTr("Import a program...")
                    visible: editor.allowSaveLoad
                    height: visible ? implicitHeight : 0
                    onTriggered: editor.startImport()
                }
                MenuItem {
                    objectName: "exportItem"
                    text: qsTr("Export this program...")
                    visible: editor.allowSaveLoad
                    height: visible ? implicitHeight : 0
                    onTriggered: editor.startExport()
                }
                MenuItem {
                    objectName: "toggleInactiveItem"
                    text: qsTr("Toggle active state")
                    enabled: StatementTreeSelection.valid
                    onTriggered: StatementTreeSelection.toggleInactive()
                }
                MenuItem {
                    objectName: "splitItem"
                    text: qsTr("Split editor")
                    visible: editor.canSplitAndClose
                    height: visible ? implicitHeight : 0
                    onTriggered: editor.splitEditor()
                }
                MenuItem {
                    objectName: "verifyItem"
                    text: qsTr("Verify this program")
                    visible: Config.debug
                    height: visible ? implicitHeight : 0
                    onTriggered: {
                        if (editor.program)
                            editor.program.verify()
                    }
                }
            }
        }

        Rectangle {
            id: surface

            objectName: "surface"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: editor.activeEditor ? editor.palette.base : editor.palette.alternateBase

            // Whatever is dropped outside the tree's own drop areas goes to the end.
            StatementDropArea {
                objectName: "endDrop"
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.leftMargin: 10
                anchors.rightMargin: 20
                anchors.bottomMargin: 10
                program: editor.program
                sequence: editor.program ? editor.program.sequence : null
                insertionIndex: sequence ? sequence.size : 0
            }

            FlickableWithScrollBars {
                id: flickable

                objectName: "flickable"
                anchors.fill: parent
                clip: true
                followFocus: true
                contentWidth: rootPane.width
                contentHeight: rootPane.height
                onMovementEnded: {
                    if (editor.program)
                        editor.program.viewPositionY = flickable.contentY
                }

                MouseDragArea {
                    id: rootPane

                    objectName: "rootPane"
                    // A statement wider than the editor (a RAMP's fields, an ANNOTATE's at a
                    // narrow window) widens the pane, so that the editor scrolls sideways to
                    // its last field; 10 px stay clear of the vertical scroll bar.
                    width: Math.max(flickable.width, rootControl.implicitWidth + 10)
                    height: Math.max(rootSequence.implicitHeight + 100, flickable.height)

                    onDragComplete: dragging => {
                        StatementTreeSelection.clear()
                        if (!dragging)
                            return
                        const x = Math.min(rootPane.dragStartX, rootPane.mouseX)
                        const y = Math.min(rootPane.dragStartY, rootPane.mouseY)
                        const w = Math.abs(rootPane.dragStartX - rootPane.mouseX)
                        const h = Math.abs(rootPane.dragStartY - rootPane.mouseY)
                        const r = rootPane.mapToItem(rootSequence, x, y, w, h)
                        rootSequence.select(StatementTreeSelection,
                                            Qt.rect(r.x, r.y, r.width, r.height))
                    }
                    onWheel: wheel => {
                        if (wheel.modifiers & Qt.ControlModifier) {
                            rootControl.HierarchyProperties.scale = Math.max(
                                        rootControl.HierarchyProperties.scale
                                        + wheel.angleDelta.y / 960, 0.125)
                            wheel.accepted = true
                        } else {
                            wheel.accepted = false
                        }
                    }

                    Control {
                        id: rootControl

                        objectName: "rootControl"
                        padding: 10
                        HierarchyProperties.scale: 1

                        contentItem: SequenceDelegate {
                            id: rootSequence

                            objectName: "rootSequence"
                            transformOrigin: Item.TopLeft
                            sequence: editor.program ? editor.program.sequence : null
                            availableWidth: Math.trunc(flickable.width - 30)
                            parentIsSelected: false
                            program: editor.program
                            enabled: Permissions.canEditProgram(editor.program)
                        }
                    }

                    Rectangle {
                        objectName: "selectionRect"
                        color: "lightblue"
                        border.color: "darkblue"
                        opacity: 0.3
                        visible: rootPane.dragging
                        x: Math.min(rootPane.dragStartX, rootPane.mouseX)
                        y: Math.min(rootPane.dragStartY, rootPane.mouseY)
                        width: Math.abs(rootPane.dragStartX - rootPane.mouseX)
                        height: Math.abs(rootPane.dragStartY - rootPane.mouseY)
                    }
                }
            }
        }
    }
}
