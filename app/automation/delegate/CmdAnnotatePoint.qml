import QtQuick
import QtQuick.Layouts
import FusionTweaks

// ANNOTATE POINT: a marker at a time (or, on a parametric curve, at an x value) and a value.
AnnotationEditor {
    id: cmd

    kind: "POINT"

    rows: Component {
        GridLayout {
            objectName: "grid"
            columns: 2

            Label {
                text: qsTr("Applies to")
            }
            AnnotationSeriesTypeSelector {
                id: seriesType

                objectName: "seriesTypeSelector"
                target: cmd.parms
            }
            Label {
                text: qsTr("Time")
            }
            StatementExpressionEditor {
                objectName: "timestampField"
                target: cmd.parms
                property: "timestamp"
                placeholderText: "NOW"
            }
            Label {
                text: qsTr("X (Value)")
                visible: !seriesType.timeSeries
            }
            StatementExpressionEditor {
                objectName: "xField"
                target: cmd.parms
                property: "x"
                visible: !seriesType.timeSeries
            }
            Label {
                text: qsTr("Y (Value)")
            }
            StatementExpressionEditor {
                objectName: "yField"
                target: cmd.parms
                property: "y"
            }
            Label {
                text: qsTr("Label")
            }
            StatementExpressionEditor {
                objectName: "labelField"
                target: cmd.parms
                property: "label"
                placeholderText: qsTr("Label")
            }
            Label {
                text: qsTr("Point Style")
            }
            EnumField {
                objectName: "pointStyleBox"
                target: cmd.parms
                property: "pointStyle"
                textRole: "text"
                valueRole: "value"
                model: [
                    { value: 0, text: qsTr("Dot") },
                    { value: 1, text: qsTr("Cross") },
                ]
            }
        }
    }
}
