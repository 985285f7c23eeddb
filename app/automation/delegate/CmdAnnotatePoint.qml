import QtQuick

// ANNOTATE POINT: a marker at a time (or, on a parametric curve, at an x value) and a value.
AnnotationEditor {
    kind: "POINT"
    rows: ["seriesType", "timestamp", "x", "y", "label", "pointStyle"]
}
