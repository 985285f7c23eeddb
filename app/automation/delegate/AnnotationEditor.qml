import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// The frame every annotation editor shares: the header with the parameter and the kind, and
// the details made only while expanded (a closed row costs its header alone): the grid of the
// member's rows, then, for those that draw, a separator and the custom line style.
StatementBase {
    id: editor

    readonly property var parms: editor.statement ? editor.statement.parameters : null
    property string kind: ""
    // Stretched to the statement's column, so the separator runs as far as the header.
    property bool fullWidth: true
    property bool styled: true
    // The member's rows from top to bottom, by the keys of `rowKinds`.
    property var rows: []

    // Every row an annotation may have, by the key its field stores: the label, the field's
    // name and placeholder. "seriesType" is the kind of plot the annotation is drawn on; a
    // `parametric` row shows only off the time series; one with `choices` picks one of fixed
    // values.
    readonly property var rowKinds: ({
        seriesType: { label: qsTr("Applies to"), name: "seriesTypeSelector" },
        timestamp: { label: qsTr("Time"), name: "timestampField", placeholder: "NOW" },
        timestamp_begin: { label: qsTr("Time₁ (Begin)"), name: "timestampBeginField",
                           placeholder: "NOW" },
        timestamp_end: { label: qsTr("Time₂ (End)"), name: "timestampEndField",
                         placeholder: "NOW" },
        x: { label: qsTr("X (Value)"), name: "xField", parametric: true },
        y: { label: qsTr("Y (Value)"), name: "yField" },
        x1: { label: qsTr("X₁ (Value at begin)"), name: "x1Field", parametric: true },
        y1: { label: qsTr("Y₁ (Value at begin)"), name: "y1Field" },
        x2: { label: qsTr("X₂ (Value at end)"), name: "x2Field", parametric: true },
        y2: { label: qsTr("Y₂ (Value at end)"), name: "y2Field" },
        label: { label: qsTr("Label"), name: "labelField", placeholder: qsTr("Label") },
        pointStyle: { label: qsTr("Point Style"), name: "pointStyleBox",
                      choices: [{ value: 0, text: qsTr("Dot") },
                                { value: 1, text: qsTr("Cross") }] },
    })

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            spacing: 0
            width: editor.fullWidth
                   ? Math.max(implicitWidth, editor.availableWidth / Math.max(frame.zoom, 0.01) - 4)
                   : implicitWidth

            RowLayout {
                objectName: "header"
                Layout.fillWidth: true

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.label
                }
                Label {
                    text: "ANNOTATE"
                }
                StatementExpressionEditor {
                    objectName: "paramField"
                    target: editor.parms
                    property: "param"
                    placeholderText: qsTr("Parameter")
                }
                Label {
                    objectName: "kindLabel"
                    text: editor.kind
                }
                Item {
                    objectName: "filler"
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
                objectName: "details"
                active: expando.checked
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: editor.fullWidth

                sourceComponent: ColumnLayout {
                    objectName: "detailsColumn"

                    Loader {
                        objectName: "gridLoader"
                        sourceComponent: gridComponent
                    }
                    DialogSeparator {
                        objectName: "separator"
                        visible: editor.styled
                        Layout.fillWidth: true
                    }
                    Loader {
                        objectName: "styleLoader"
                        active: editor.styled
                        visible: active

                        sourceComponent: StyleEditor {
                            objectName: "styleEditor"
                            parms: editor.parms
                        }
                    }
                }
            }
        }
    }

    // A label and a field a row, placed by row number: each kind of field is made by a
    // repeater of its own, so the fields take the focus in the order series type, expressions,
    // choices, as the members' rows stand.
    Component {
        id: gridComponent

        GridLayout {
            id: grid

            // The member's rows with their kinds and numbers.
            readonly property var entries: editor.rows.map((key, row) => Object.assign(
                                                               { key: key, row: row },
                                                               editor.rowKinds[key]))
            // Set by the series type's selector, where the member has one.
            property bool timeSeries: false

            function shown(row) {
                return !(row.parametric && grid.timeSeries)
            }

            objectName: "grid"
            columns: 2

            Repeater {
                model: grid.entries

                Label {
                    id: rowLabel

                    required property var modelData

                    text: rowLabel.modelData.label
                    visible: grid.shown(rowLabel.modelData)
                    Layout.row: rowLabel.modelData.row
                    Layout.column: 0
                }
            }
            Repeater {
                model: grid.entries.filter(row => row.key === "seriesType")

                AnnotationSeriesTypeSelector {
                    id: seriesType

                    required property var modelData

                    objectName: seriesType.modelData.name
                    target: editor.parms
                    Layout.row: seriesType.modelData.row
                    Layout.column: 1

                    Binding {
                        target: grid
                        property: "timeSeries"
                        value: seriesType.timeSeries
                    }
                }
            }
            Repeater {
                model: grid.entries.filter(row => row.key !== "seriesType" && !row.choices)

                StatementExpressionEditor {
                    id: field

                    required property var modelData

                    objectName: field.modelData.name
                    target: editor.parms
                    property: field.modelData.key
                    placeholderText: field.modelData.placeholder || ""
                    visible: grid.shown(field.modelData)
                    Layout.row: field.modelData.row
                    Layout.column: 1
                }
            }
            Repeater {
                model: grid.entries.filter(row => !!row.choices)

                EnumField {
                    id: box

                    required property var modelData

                    objectName: box.modelData.name
                    target: editor.parms
                    property: box.modelData.key
                    textRole: "text"
                    valueRole: "value"
                    model: box.modelData.choices
                    Layout.row: box.modelData.row
                    Layout.column: 1
                }
            }
        }
    }
}
