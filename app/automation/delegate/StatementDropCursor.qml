import QtQuick
import FusionTweaks

// The insertion mark on one boundary of a sequence: a thin line in the highlight colour. Its
// user centres it on the boundary and shows it while its drop zone reports the cursor.
Rectangle {
    height: 2
    color: palette.highlight
    visible: false
}
