import QtQuick

// ANNOTATE VERTICAL BAR: a bar across the plot at a time (or, on a parametric curve, an x).
AnnotationEditor {
    kind: "VERTICAL BAR"
    rows: ["seriesType", "label", "timestamp", "x"]
}
