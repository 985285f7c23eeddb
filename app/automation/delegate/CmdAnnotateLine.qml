import QtQuick
import QtQuick.Layouts
import FusionTweaks

// ANNOTATE LINE: a line from a begin point to an end point, each a time and a value (and, on
// a parametric curve, an x value).
AnnotationEditor {
    id: cmd

    kind: "LINE"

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
                text: qsTr("Time₁ (Begin)")
            }
            StatementExpressionEditor {
                objectName: "timestampBeginField"
                target: cmd.parms
                property: "timestamp_begin"
                placeholderText: "NOW"
            }
            Label {
                text: qsTr("X₁ (Value at begin)")
                visible: !seriesType.timeSeries
            }
            StatementExpressionEditor {
                objectName: "x1Field"
                target: cmd.parms
                property: "x1"
                visible: !seriesType.timeSeries
            }
            Label {
                text: qsTr("Y₁ (Value at begin)")
            }
            StatementExpressionEditor {
                objectName: "y1Field"
                target: cmd.parms
                property: "y1"
            }
            Label {
                text: qsTr("Time₂ (End)")
            }
            StatementExpressionEditor {
                objectName: "timestampEndField"
                target: cmd.parms
                property: "timestamp_end"
                placeholderText: "NOW"
            }
            Label {
                text: qsTr("X₂ (Value at end)")
                visible: !seriesType.timeSeries
            }
            StatementExpressionEditor {
                objectName: "x2Field"
                target: cmd.parms
                property: "x2"
                visible: !seriesType.timeSeries
            }
            Label {
                text: qsTr("Y₂ (Value at end)")
            }
            StatementExpressionEditor {
                objectName: "y2Field"
                target: cmd.parms
                property: "y2"
            }
        }
    }
}
