import QtQuick
import QtQuick.Layouts
import FusionTweaks

// ANNOTATE HORIZONTAL BAR: a bar at a value between two times.
AnnotationEditor {
    id: cmd

    kind: "HORIZONTAL BAR"
    fullWidth: false

    rows: Component {
        GridLayout {
            objectName: "grid"
            columns: 2

            Label {
                text: qsTr("Applies to")
            }
            AnnotationSeriesTypeSelector {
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
                text: qsTr("Time₂ (End)")
            }
            StatementExpressionEditor {
                objectName: "timestampEndField"
                target: cmd.parms
                property: "timestamp_end"
                placeholderText: "NOW"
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
        }
    }
}
