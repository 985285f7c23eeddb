import QtQuick
import QtQuick.Layouts
import FusionTweaks

// ANNOTATE CLEAR: removes the annotations of a time range; nothing is drawn, so no style.
AnnotationEditor {
    id: cmd

    kind: "CLEAR"
    fullWidth: false
    styled: false

    rows: Component {
        GridLayout {
            objectName: "grid"
            columns: 2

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
        }
    }
}
