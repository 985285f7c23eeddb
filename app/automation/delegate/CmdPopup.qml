import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.icons
import app.propertyeditor

// A popup for the operator: title, buttons and, among the options, its severity and where its
// result goes. The statements of the body, which add the popup's fields and texts, stand under
// the frame. The options exist only while expanded.
StatementBase {
    // Not `popup`: inside a combo box that names the box's own list.
    id: editor

    readonly property var parms: editor.statement ? editor.statement.parameters : null
    readonly property real zoom: editor.HierarchyProperties.scale

    ColumnLayout {
        spacing: 0

        StatementRectangle {
            objectName: "frame"
            statementBase: editor

            ColumnLayout {
                id: column

                spacing: 0
                width: Math.max(column.implicitWidth,
                                editor.availableWidth / Math.max(editor.zoom, 0.01) - 4)

                RowLayout {
                    objectName: "header"
                    Layout.fillWidth: true

                    TextIcon {
                        objectName: "icon"
                        text: MaterialSymbols.input
                        color: Statements.palette.popup
                    }
                    Label {
                        text: qsTr("POPUP")
                    }
                    // No target: the title is written once editing finishes, while every
                    // keystroke marks the project.
                    StatementTextField {
                        id: titleField

                        objectName: "titleField"
                        placeholderText: qsTr("Title")
                        Layout.preferredWidth: 140
                        text: {
                            const value = editor.parms ? editor.parms["title"] : undefined
                            return value === undefined || value === null ? "" : "" + value
                        }

                        onEditingFinished: {
                            if (!editor.parms)
                                return
                            const stored = editor.parms["title"]
                            const shown = stored === undefined || stored === null ? ""
                                                                                  : "" + stored
                            if (titleField.text !== shown)
                                editor.parms["title"] = titleField.text
                        }
                    }
                    Label {
                        text: qsTr("BUTTONS")
                    }
                    // Not marked here: the change check finds the edited program on closing.
                    EditEnumComboBox {
                        objectName: "buttonsBox"
                        target: editor.parms
                        property: "popupMode"
                        enumType: "zel::Statement::PopupMode"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ExpandoButton {
                        id: expando

                        objectName: "expando"
                        target: editor.parms
                        property: "expanded"
                    }
                }

                Loader {
                    objectName: "options"
                    active: expando.checked
                    visible: expando.checked
                    Layout.leftMargin: 20

                    sourceComponent: ColumnLayout {
                        RowLayout {
                            Label {
                                text: qsTr("Severity")
                            }
                            EnumField {
                                objectName: "severityField"
                                target: editor.parms
                                property: "severity"
                                textRole: "text"
                                valueRole: "value"
                                model: ListModel {
                                    ListElement {
                                        text: qsTr("Default")
                                        value: ""
                                    }
                                    ListElement {
                                        text: qsTr("Information")
                                        value: "info"
                                    }
                                    ListElement {
                                        text: qsTr("Alert")
                                        value: "alert"
                                    }
                                    ListElement {
                                        text: qsTr("Error")
                                        value: "error"
                                    }
                                    ListElement {
                                        text: qsTr("Question")
                                        value: "question"
                                    }
                                }
                            }
                        }
                        RowLayout {
                            Label {
                                text: qsTr("SET")
                            }
                            StatementExpressionEditor {
                                objectName: "resultField"
                                target: editor.parms
                                property: "result"
                                placeholderText: qsTr("Parameter or variable")
                            }
                            Label {
                                text: qsTr("TO RESULT")
                            }
                        }
                    }
                }
            }
        }

        // The indent is not zoomed, like that of every nested body.
        SequenceDelegate {
            id: body

            objectName: "body"
            Layout.leftMargin: 36
            sequence: editor.parms ? editor.parms["body"] : null
            availableWidth: Math.trunc(editor.statementDelegate
                                       ? editor.statementDelegate.availableWidth - body.x : 0)
            parentIsSelected: editor.statementDelegate ? !!editor.statementDelegate.selected
                                                       : false
            program: editor.statementDelegate ? editor.statementDelegate.program : null
            siblings: editor.statementDelegate ? editor.statementDelegate.subSequenceDelegates
                                               : null
        }
    }
}
