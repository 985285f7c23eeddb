import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.automation.delegate
import app.components
import app.core
import zel.automation

// The palette of statements: every command of the catalogue, in catalogue order under its
// section's header, each row drawn by the command's own editor, below a filter on the names.
// A double-click on a row, or Return in the filter, hands out the command's blueprint through
// doubleClicked; the receiver pastes a copy, the menu never changes a program. Any drag may be
// dropped here with the action it proposes, so a statement moved out of a program onto the menu
// leaves its program.
DropArea {
    id: menu

    signal doubleClicked(Statement s)

    readonly property var sectionTitles: ({
        "base": qsTr("Basic"),
        "logging": qsTr("Logging"),
        "triggers": qsTr("Trigger"),
        "advanced": qsTr("Advanced"),
        "popup": qsTr("Dialog"),
        "report": qsTr("Reporting"),
        "analysis": qsTr("Analysis"),
        "table": qsTr("Table"),
        "history": qsTr("History")
    })

    function sectionTitle(key) {
        return menu.sectionTitles.hasOwnProperty(key) ? menu.sectionTitles[key] : ""
    }

    onDropped: drop => drop.accept(drop.proposedAction)

    // Only the key code counts: Ctrl+F and the other modifiers find the filter as well.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F) {
            event.accepted = true
            searchField.forceActiveFocus()
        }
    }

    NamedObjectListProxyModel {
        id: namedCommands
        sourceModel: CommandFactory.commandList
    }

    SearchableParameterModel {
        id: filteredCommands
        objectName: "filteredCommands"
        sourceModel: namedCommands
        sorted: false
        filterString: searchField.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: qsTr("Filter")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Filter the list of commands. Press Return to append the top result to the\ncurrently selected program. Press Esc to clear the filter.")
            Keys.onReturnPressed: {
                const first = filteredCommands.get(0)
                if (first)
                    menu.doubleClicked(first.blueprint)
            }
            Keys.onEscapePressed: searchField.clear()
        }

        ListView {
            id: blueprints
            objectName: "blueprints"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: filteredCommands
            spacing: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A row wider than the palette (RAMP with all its fields) widens every row, and
            // the list scrolls sideways to its last field rather than cutting it off.
            property real widestRow: 0
            contentWidth: Math.max(width, widestRow)
            flickableDirection: Flickable.AutoFlickIfNeeded
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }
            ScrollBar.horizontal: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            section.property: "section"
            section.delegate: Label {
                required property string section

                objectName: "sectionHeader"
                height: Statements.lineHeight
                text: menu.sectionTitle(section)
                textFormat: Text.PlainText
                font.bold: true
                color: palette.highlight
                verticalAlignment: Text.AlignVCenter
                padding: 4
            }

            delegate: Item {
                id: commandRow

                required property int index
                required property CommandClass modelData
                required property string section

                objectName: "commandRow"
                // Room for the editor and the vertical bar beside its end.
                readonly property real rowWidth: statementDelegate.x
                                                 + statementDelegate.implicitWidth + 14
                width: Math.max(ListView.view.width, ListView.view.widestRow)
                onRowWidthChanged: {
                    if (rowWidth > blueprints.widestRow)
                        blueprints.widestRow = rowWidth
                }
                Component.onCompleted: {
                    if (rowWidth > blueprints.widestRow)
                        blueprints.widestRow = rowWidth
                }
                // Taller editors are cut at the bottom, so the whole catalogue stays short.
                height: Math.min(statementDelegate.implicitHeight, 32)
                clip: true

                StatementDelegate {
                    id: statementDelegate
                    x: 10
                    fixed: true
                    index: commandRow.index
                    modelData: commandRow.modelData.blueprint
                    availableWidth: 0
                    onDoubleClicked: menu.doubleClicked(commandRow.modelData.blueprint)
                }
            }
        }
    }
}
