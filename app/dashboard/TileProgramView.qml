import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import doc.help
import zel.automation
import app.automation
import app.components
import app.core
import app.dashboard
import app.propertyeditor

// A program tile: a selector while the tile has no program, else the program's title bar, run
// controls, description and one expression field per argument. The argument texts live in the
// tile and are evaluated only when a run starts; a resume keeps the values of the run. Running
// a program by hand needs the right to operate by hand.
Item {
    id: view

    required property TileProgram tile
    property DashboardTile container

    readonly property Program program: view.tile.program
    readonly property string title: view.tile.title !== "" ? view.tile.title
                                  : view.program ? view.program.name
                                  : "Select a program"
    readonly property bool manualControl: AccountManager.activeRole
                                          ? AccountManager.activeRole.manualControl : false
    // The page shown: 0 without a program, 1 with one.
    readonly property int page: view.program ? 1 : 0
    readonly property alias programPage: programLoader.item

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Program"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    ColumnLayout {
        objectName: "selectorPage"
        anchors.fill: parent
        visible: view.page === 0

        PropertyEditObjectRef {
            objectName: "programSelector"
            Layout.fillWidth: true
            target: view.tile
            property: "program"
            hints: Object.assign({}, ClassDescriptions.propertyHintsFor(view.tile, "program", ""),
                                 { "desc": qsTr("Select a program") })
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Loader {
        id: programLoader

        anchors.fill: parent
        active: view.page === 1
        visible: active
        sourceComponent: programPageComponent
    }

    Component {
        id: programPageComponent

        ColumnLayout {
            readonly property alias titleBar: titleBar
            readonly property alias controls: controls
            readonly property alias description: description
            readonly property alias argumentRepeater: argumentRepeater

            spacing: 0

            TileTitleBar {
                id: titleBar

                tile: view.tile
                titleText: view.title
                titleAlwaysShown: true
                colorsPalette: false
                Layout.minimumWidth: 0
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.margins: 2

                ProgramRunnerControls {
                    id: controls

                    objectName: "runnerControls"
                    Layout.minimumWidth: 0
                    enabled: view.manualControl
                    program: view.program
                    argumentListBuilder: () => view.tile.makeArgumentList()
                }

                Label {
                    id: description

                    objectName: "programDescription"
                    Layout.fillWidth: true
                    text: view.program ? view.program.description : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    visible: text !== ""
                }

                Repeater {
                    id: argumentRepeater

                    model: view.program ? view.program.arguments : null

                    ColumnLayout {
                        id: argumentBlock

                        required property QtObject object
                        readonly property var argument: argumentBlock.object
                        readonly property string argumentName: argumentBlock.argument
                                                               ? argumentBlock.argument.name : ""
                        readonly property alias editor: editor

                        objectName: "argument_" + argumentBlock.argumentName
                        Layout.fillWidth: true

                        RowLayout {
                            Layout.fillWidth: true

                            Label {
                                objectName: "argumentName"
                                text: argumentBlock.argumentName
                                textFormat: Text.PlainText
                            }

                            Label {
                                objectName: "argumentDescription"
                                Layout.fillWidth: true
                                text: argumentBlock.argument ? argumentBlock.argument.description
                                                             : ""
                                textFormat: Text.PlainText
                                font.italic: true
                                elide: Text.ElideRight
                            }
                        }

                        ExpressionEditor {
                            id: editor

                            objectName: "argumentEditor"
                            preferredContentWidth: 150
                            program: view.program
                            placeholderText: argumentBlock.argument
                                             ? argumentBlock.argument.defaultValue : ""
                            expression: {
                                const stored = view.tile.arguments[argumentBlock.argumentName]
                                return typeof stored === "string" ? stored : ""
                            }
                            onExpressionEdited: view.tile.arguments[argumentBlock.argumentName]
                                                = editor.text
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }
}
