import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.color
import zel.serialize
import app.core
import app.components
import app.dialogs

// One colour out of a palette at an adjustable chroma, a row of greys, transparent, the invalid
// colour ("default"), the project's named custom colours, the recent ones, the platform's own
// chooser or a typed colour text. The history, the chroma and the custom colours live in the
// project and change at once, whether the dialog ends by OK or by Cancel.
DialogBase {
    id: root

    required property color selectedColor
    // The custom swatch last clicked, for Remove; -1 for none.
    property int selectedCustomIndex: -1
    // The colour the history last took in; the selection holds the invalid colour before the
    // opening one is assigned.
    property color _historyColor: Colors.invalidColor()

    modal: true
    title: "Select a color"
    standardButtons: Dialog.Ok | Dialog.Cancel

    // The history's colours stay apart by the colours' own model: a grey of the grey row and the
    // same grey typed as a code are two entries. The opening colour counts as a change; an
    // invalid one is no change, so it adds nothing. The engine tells every write, also of the
    // colour already chosen, which is no change either.
    onSelectedColorChanged: {
        if (Colors.colorFuzzyEqual(root.selectedColor, root._historyColor))
            return
        root._historyColor = root.selectedColor
        const history = Array.from(Project.colorHistory)
        const equal = history.findIndex(entry => Colors.colorFuzzyEqual(entry, root.selectedColor))
        if (equal !== -1)
            history.splice(equal, 1)
        history.push(root.selectedColor)
        if (history.length > 16)
            history.shift()
        Project.colorHistory = history
    }

    // Blank text selects the invalid colour, a colour text that colour; anything else leaves the
    // selection and the typed text as they are.
    function applyColorText(text) {
        if (text.trim() === "") {
            root.selectedColor = Colors.invalidColor()
            return true
        }
        let parsed
        try {
            parsed = Qt.color(text)
        } catch (error) {
            return false
        }
        if (!parsed || !parsed.valid)
            return false
        root.selectedColor = parsed
        return true
    }

    function addCustomColor(name) {
        const entry = JsonContext.constructFromJson("ColorEntry", {}, null)
        if (!entry)
            return
        entry.color = root.selectedColor
        entry.name = name
        // The list makes itself the entry's parent: the script engine no longer owns it.
        Project.colorEntries.append(entry)
    }

    function removeCustomColor() {
        Project.colorEntries.remove(root.selectedCustomIndex)
        root.selectedCustomIndex = Math.min(Project.colorEntries.length - 1,
                                            root.selectedCustomIndex)
    }

    // The dark squares of a checkerboard whose top-left square is dark; an odd column count
    // lets every second square of one run land on the checkerboard's pattern.
    component TransparentFill: Item {
        id: fill

        property int colWidth: 6
        property int rowHeight: 6
        property int columns: Math.ceil(fill.width / fill.colWidth) | 1
        property int rows: Math.ceil(fill.height / fill.rowHeight) | 0

        clip: true

        Repeater {
            model: Math.ceil(fill.columns * fill.rows / 2)

            Rectangle {
                required property int index

                x: ((2 * index) % fill.columns) * fill.colWidth
                y: Math.floor(2 * index / fill.columns) * fill.rowHeight
                width: fill.colWidth
                height: fill.rowHeight
                color: fill.palette.dark
            }
        }
    }

    // One clickable colour cell; the inner rectangle draws it and is what a drag carries.
    component Swatch: MouseArea {
        id: swatch

        property alias color: face.color
        property alias visualItem: face

        implicitWidth: 24
        implicitHeight: 24
        hoverEnabled: true

        ToolTip.visible: swatch.containsMouse
        ToolTip.text: Colors.hexCode(swatch.color) || "default"

        onClicked: root.selectedColor = swatch.color

        Rectangle {
            id: face

            property Item dragItem: swatch

            anchors.left: swatch.left
            anchors.top: swatch.top
            width: swatch.implicitWidth
            height: swatch.implicitHeight
            border.width: 2
            radius: 2
            border.color: Colors.colorFuzzyEqual(face.color, root.selectedColor)
                          || swatch.containsMouse ? face.palette.highlight : face.palette.base

            Drag.active: swatch.drag.active
            Drag.hotSpot.x: face.width / 2
            Drag.hotSpot.y: face.height / 2
            Drag.keys: ["application/x-zel-custom-color"]

            states: State {
                when: swatch.drag.active

                ParentChange {
                    target: face
                    parent: customItem
                }
                AnchorChanges {
                    target: face
                    anchors.left: undefined
                    anchors.top: undefined
                }
            }
        }
    }

    ColumnLayout {
        RowLayout {
            Label {
                text: "Saturation"
            }
            Slider {
                id: chroma
                objectName: "chroma"
                from: 0
                to: 100
                stepSize: 10
                snapMode: Slider.SnapAlways
                value: Project.colorSaturation
                onMoved: Project.colorSaturation = chroma.value
            }
        }

        GridLayout {
            id: swatchGrid
            objectName: "swatchGrid"
            columns: 16
            rowSpacing: 0
            columnSpacing: 0

            Repeater {
                id: predefColors

                property int rows: 4

                model: swatchGrid.columns * predefColors.rows

                Swatch {
                    required property int index

                    readonly property int row: Math.floor(index / swatchGrid.columns)
                    readonly property int column: index % swatchGrid.columns
                    property real l: Math.pow((row + 0.5) / predefColors.rows, 1 / 2.2) * 100
                    property real h: column / swatchGrid.columns * Math.PI * 2
                    property real c: chroma.value

                    objectName: "palette:" + index
                    color: Colors.srlab2(l, c * Math.cos(h), c * Math.sin(h))
                }
            }

            Repeater {
                model: swatchGrid.columns

                Swatch {
                    required property int index

                    objectName: "grey:" + index
                    color: Qt.hsla(0, 0, index / (swatchGrid.columns - 1), 1)
                }
            }

            Swatch {
                objectName: "transparentSwatch"
                color: "transparent"

                TransparentFill {
                    objectName: "transparentFill"
                    anchors.fill: parent
                    anchors.margins: 2
                }
            }

            Swatch {
                id: invalidSwatch
                objectName: "invalidSwatch"
                color: Colors.invalidColor()

                Rectangle {
                    anchors.centerIn: parent
                    width: invalidSwatch.width
                    height: 2
                    color: "red"
                    rotation: 45
                }
            }
        }

        Label {
            text: "Custom Colors"
        }

        Flow {
            id: customFlow
            objectName: "customFlow"
            Layout.fillWidth: true
            // The palette sets the column's width; names that do not fit wrap instead of
            // widening the dialog.
            Layout.preferredWidth: swatchGrid.implicitWidth
            spacing: 0

            Repeater {
                model: Project.colorEntries

                Swatch {
                    id: customSwatch

                    required property ColorEntry modelData
                    required property int index

                    objectName: "custom:" + index
                    implicitWidth: Math.max(nameLabel.implicitWidth + 8, 24)
                    color: customSwatch.modelData.color
                    drag.target: customSwatch.visualItem

                    onClicked: root.selectedCustomIndex = customSwatch.index
                    onDoubleClicked: {
                        const entry = customSwatch.modelData
                        ZelDialogs.showInputDialog(customSwatch, "Color Name", entry.name,
                                                   dialog => entry.name = dialog.text)
                    }

                    Label {
                        id: nameLabel
                        parent: customSwatch.visualItem
                        anchors.fill: parent
                        text: customSwatch.modelData.name
                        // Names come from projects: never markup.
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Colors.contrastColor(customSwatch.color)
                    }

                    DropArea {
                        anchors.fill: parent
                        keys: ["application/x-zel-custom-color"]

                        onEntered: drag => {
                            const source = drag.source?.dragItem
                            // Only the custom swatches of this list reorder it.
                            if (!source || source.parent !== customFlow
                                    || source.index === undefined)
                                return
                            if (source.index === customSwatch.index)
                                return
                            Project.colorEntries.move(source.index, customSwatch.index)
                        }
                    }
                }
            }
        }

        RowLayout {
            Button {
                objectName: "addButton"
                text: "Add"
                onClicked: ZelDialogs.showInputDialog(customFlow, "Color Name", "",
                                                      dialog => root.addCustomColor(dialog.text))
            }
            Button {
                objectName: "removeButton"
                text: "Remove"
                enabled: root.selectedCustomIndex !== -1
                onClicked: root.removeCustomColor()
            }
        }

        Label {
            text: "History"
        }

        GridLayout {
            objectName: "historyGrid"
            columns: 16
            rowSpacing: 0
            columnSpacing: 0

            Repeater {
                model: Project.colorHistory

                Swatch {
                    required property color modelData
                    required property int index

                    objectName: "history:" + index
                    color: modelData
                }
            }
        }

        Label {
            text: "Selected Color"
        }

        Item {
            id: preview
            objectName: "preview"
            implicitWidth: 20
            implicitHeight: 20
            Layout.fillWidth: true

            TransparentFill {
                objectName: "previewFill"
                anchors.fill: parent
                anchors.margins: 2
            }
            Rectangle {
                anchors.fill: parent
                color: root.selectedColor
                radius: 2
                border.width: 2
                border.color: previewArea.containsMouse ? palette.highlight : palette.base

                MouseArea {
                    id: previewArea
                    objectName: "previewArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: ZelDialogs.showColorDialog(preview,
                                                          { selectedColor: root.selectedColor },
                                                          dialog => root.selectedColor
                                                                    = dialog.selectedColor)
                }
            }
        }

        TextField {
            id: hexField
            objectName: "hexField"
            text: Colors.hexCode(root.selectedColor)
            onEditingFinished: {
                if (!root.applyColorText(hexField.text))
                    return
                // Typing leaves the binding in place, but an entry equal to the selection
                // changes nothing it depends on: show the canonical code all the same.
                hexField.text = Qt.binding(() => Colors.hexCode(root.selectedColor))
            }
        }

        // The layer that carries a dragged custom swatch above the rest of the column.
        Item {
            id: customItem
            objectName: "customItem"
        }
    }
}
