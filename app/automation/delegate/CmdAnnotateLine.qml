import QtQuick

// ANNOTATE LINE: a line from a begin point to an end point, each a time and a value (and, on
// a parametric curve, an x value).
AnnotationEditor {
    kind: "LINE"
    rows: ["seriesType", "timestamp_begin", "x1", "y1", "timestamp_end", "x2", "y2"]
}
