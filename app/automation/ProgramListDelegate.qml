import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.icons
import zel.automation
import zel.utils

// One row of the program list: the program's name, the word of its special role, a button that
// starts or stops it, and the drag source that carries the program's name into a program
// editor, where it becomes a CALL. Everything shown follows the program, the process manager
// and the active role; the list decides what a click or a double-click does.
MimeDragArea {
    id: row

    property Program program: null
    property bool selected: false

    // The run rules of every place that runs a program by hand: a program that may not run
    // beside others waits until no such program runs.
    readonly property bool canRun: !!row.program
                                   && (row.program.concurrent || Programs.exclusivePrograms === 0)
    readonly property bool canStart: !!row.program
                                     && ((!row.program.running && row.canRun)
                                         || row.program.paused)
    readonly property bool canStop: !!row.program && row.program.running

    // `programRole` reaches QML as a number: the role enumeration is not registered.
    function roleWord(role) {
        switch (role) {
        case 3:
            return "abort"
        case 2:
            return "idle"
        case 1:
            return "startup"
        case 4:
            return "init"
        default:
            return ""
        }
    }

    // The one format a statement drop area turns into a CALL: the name as UTF-8, nothing else.
    function startDrag() {
        const data = {}
        data[MimeType.programReference] = ZelQml.stringToByteArray(row.program
                                                                   ? row.program.name : "")
        return data
    }

    supportedActions: Qt.LinkAction
    height: content.implicitHeight

    Rectangle {
        objectName: "pressRectangle"
        anchors.fill: parent
        color: row.palette.midlight
        visible: row.containsMouse
    }

    RowLayout {
        id: content

        anchors.fill: parent
        enabled: Permissions.canEditProgram(row.program)

        Label {
            id: nameLabel
            objectName: "nameLabel"
            Layout.leftMargin: 10
            Layout.fillWidth: true
            elide: Text.ElideRight
            // Names come from projects: never markup.
            textFormat: Text.PlainText
            text: row.program ? row.program.name : ""
            font.bold: row.selected
            color: row.selected && !row.containsMouse ? row.palette.highlightedText
                                                      : row.palette.text
        }

        Label {
            objectName: "roleLabel"
            font.italic: true
            text: row.roleWord(row.program ? row.program.programRole : 0)
        }

        ToolButton {
            id: runButton
            objectName: "runButton"
            Layout.rightMargin: 10
            focusPolicy: Qt.NoFocus
            font.family: MaterialSymbols.fontFamily
            text: row.program && row.program.running ? MaterialSymbols.stop
                                                     : MaterialSymbols.play_arrow
            enabled: row.canStart || row.canStop

            onClicked: {
                const program = row.program
                if (!program)
                    return
                if (program.running)
                    program.stop(qsTr("User pressed stop"))
                else
                    program.start(0, {}, program.defaultArguments())
            }
        }
    }
}
