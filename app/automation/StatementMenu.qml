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
// leaves its program. For the keyboard the list is one Tab stop, not one per field of its many
// rows: the arrows pick a row, Return takes its command, F2 goes into the row's fields (Tab moves
// among them, Escape comes back to the list).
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

    function takeCurrent() {
        const row = blueprints.currentItem
        if (row)
            menu.doubleClicked(row.modelData.blueprint)
    }

    // The first field of `item`'s descendants that Tab would stop at.
    function firstStop(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled)
                continue
            if (child.activeFocusOnTab)
                return child
            const inner = menu.firstStop(child)
            if (inner)
                return inner
        }
        return null
    }

    // The row that holds the keyboard's focus becomes the current one and the list scrolls to
    // the focused field, also sideways in a row wider than the palette.
    function showFocusedField() {
        const window = blueprints.Window.window
        const focused = window ? window.activeFocusItem : null
        let row = focused
        while (row && row.parent !== blueprints.contentItem)
            row = row.parent
        if (!row || row.objectName !== "commandRow")
            return
        blueprints.currentIndex = row.index
        const r = focused.mapToItem(blueprints.contentItem, 0, 0, focused.width, focused.height)
        let x = blueprints.contentX
        if (r.x + r.width > x + blueprints.width)
            x = r.x + r.width - blueprints.width
        if (r.x < x)
            x = r.x
        blueprints.contentX = Math.max(0, Math.min(x, blueprints.contentWidth - blueprints.width))
    }

    Connections {
        target: blueprints.Window.window

        function onActiveFocusItemChanged() {
            menu.showFocusedField()
        }
    }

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

            activeFocusOnTab: true
            keyNavigationEnabled: true
            Keys.onReturnPressed: menu.takeCurrent()
            Keys.onEnterPressed: menu.takeCurrent()
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_F2 || !blueprints.currentItem)
                    return
                const field = menu.firstStop(blueprints.currentItem)
                if (field) {
                    event.accepted = true
                    field.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            // The row the keys act on comes into view with the focus.
            onActiveFocusChanged: {
                if (activeFocus)
                    blueprints.positionViewAtIndex(blueprints.currentIndex, ListView.Contain)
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

                // The row's fields are a group of their own in the Tab chain, entered by F2.
                TabFence {
                    anchors.fill: parent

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

                Keys.onEscapePressed: commandRow.forceActiveFocus(Qt.TabFocusReason)

                // The row the arrows and Return act on, while the list has the focus.
                Rectangle {
                    objectName: "currentRowFrame"
                    anchors.fill: parent
                    z: 1
                    visible: commandRow.ListView.isCurrentItem && blueprints.activeFocus
                    color: "transparent"
                    border.width: 2
                    border.color: blueprints.palette.highlight
                    radius: 2
                }
            }
        }
    }
}
