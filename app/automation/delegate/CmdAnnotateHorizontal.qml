import QtQuick

// ANNOTATE HORIZONTAL BAR: a bar at a value between two times.
AnnotationEditor {
    kind: "HORIZONTAL BAR"
    fullWidth: false
    rows: ["seriesType", "timestamp_begin", "timestamp_end", "y", "label"]
}
