import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components
import app.icons

// An object-list property as a section: a bar with the property's description that opens and
// closes the list editor beneath it. The open state is kept on the list object in view state;
// closing destroys the list editor with all its rows.
PropertyEditBase {
    id: editor

    readonly property var model: editor.target ? editor.target[editor.property] ?? null : null

    showLabel: false
    showValue: false
    Layout.fillWidth: true

    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true

        CheckBox {
            id: bar

            objectName: "listSectionBar"
            text: editor.description
            font.bold: true
            Layout.preferredHeight: 20
            Layout.fillWidth: true
            checked: {
                const stored = editor.model ? editor.ViewState.get(editor.model, "_expanded")
                                            : undefined
                return typeof stored === "boolean" ? stored : !!editor.hints?.inline
            }
            onToggled: {
                if (editor.model)
                    editor.ViewState.set(editor.model, "_expanded", bar.checked)
            }
            indicator: Text {
                x: bar.leftPadding
                width: implicitWidth
                height: bar.height
                text: bar.checked ? MaterialSymbols.arrow_drop_up : MaterialSymbols.arrow_drop_down
                font.family: MaterialSymbols.fontFamily
                font.pixelSize: 16
                color: bar.palette.highlightedText
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
            }
            contentItem: ButtonContent {}
            background: ButtonBackground {}
        }

        Loader {
            objectName: "listSectionBlock"
            active: bar.checked && editor.model !== null
            visible: active
            Layout.fillWidth: true
            sourceComponent: Item {
                implicitWidth: list.implicitWidth + list.x
                implicitHeight: list.implicitHeight + list.y

                Rectangle {
                    objectName: "listSectionGuide"
                    x: 2
                    width: 1
                    height: parent.height
                    color: editor.palette.highlight
                    opacity: 0.5
                }

                ListEditor {
                    id: list

                    x: 10
                    y: 8
                    width: parent.width - list.x
                    model: editor.model
                    hints: editor.hints
                }
            }
        }
    }
}
