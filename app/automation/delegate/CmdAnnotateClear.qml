import QtQuick

// ANNOTATE CLEAR: removes the annotations of a time range; nothing is drawn, so no style.
AnnotationEditor {
    kind: "CLEAR"
    fullWidth: false
    styled: false
    rows: ["timestamp_begin", "timestamp_end"]
}
