pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.core
import app.dialogs

// The dashboard palette: one round swatch per colour of the project, tapped to pick a new
// colour ("Transparent" stays as it is), and whether the application's highlight follows the
// title bar colour. The names are taken once, when the page is made.
ColumnLayout {
    id: page

    // Taken once: a palette changed while the page is open does not rebuild the grid.
    property var colorNames: []

    Component.onCompleted: page.colorNames = Project.colorKeys.slice()

    // The colour picker for `name`, already open.
    function pick(name, swatch) {
        return ZelDialogs.showColorPickerDialog(swatch, Project.colors[name], dialog => {
            const picked = dialog.selectedColor
            if (Qt.colorEqual(Project.colors[name], picked))
                return
            Project.colors[name] = picked
            ProjectManager.setShouldSave()
        })
    }

    GroupBox {
        Layout.fillWidth: true
        label: Label {
            text: qsTr("Choose Dashboard color palette")
            font.bold: true
        }

        GridLayout {
            anchors.fill: parent
            columns: 2

            Repeater {
                model: page.colorNames

                RowLayout {
                    id: cell

                    required property string modelData

                    Layout.fillWidth: true
                    Layout.preferredWidth: 1

                    Rectangle {
                        id: swatch

                        objectName: "swatch:" + cell.modelData
                        implicitWidth: 25
                        implicitHeight: 25
                        radius: 12.5
                        border.width: 1
                        border.color: palette.mid
                        color: Project.colors[cell.modelData] ?? "transparent"
                        enabled: cell.modelData !== "Transparent"

                        TapHandler {
                            onTapped: page.pick(cell.modelData, swatch)
                        }
                    }

                    Label {
                        Layout.fillWidth: true
                        text: cell.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    CheckBox {
        objectName: "highlightBound"
        text: qsTr("Bind application highlight color to titlebar color?")
        checked: Project.isHighlightBound
        onCheckedChanged: {
            if (Project.isHighlightBound === checked)
                return
            Project.isHighlightBound = checked
            ProjectManager.setShouldSave()
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
