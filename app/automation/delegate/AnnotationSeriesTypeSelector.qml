import QtQuick
import FusionTweaks

// "Applies to" of an annotation: the kind of plot it is drawn on. `timeSeries` is false while
// no entry is current (a stored value outside the three, or none), so the value rows show.
EnumField {
    id: selector

    readonly property bool timeSeries: selector.currentIndex >= 0 && selector.currentValue === 0

    property: "seriesType"
    textRole: "text"
    valueRole: "value"
    model: [
        { value: 0, text: qsTr("Time Series") },
        { value: 1, text: qsTr("Parametric Curve") },
        { value: 2, text: qsTr("All") },
    ]
}
