import QtQuick
import QtQuick.Layouts
import FusionTweaks

// ANNOTATE VERTICAL BAR: a bar across the plot at a time (or, on a parametric curve, an x).
AnnotationEditor {
    id: cmd

    kind: "VERTICAL BAR"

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
                text: qsTr("Label")
            }
            StatementExpressionEditor {
                objectName: "labelField"
                target: cmd.parms
                property: "label"
                placeholderText: qsTr("Label")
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
        }
    }
}
