import QtQuick
import FusionTweaks
import QtQuick.Layouts

// The dialog header stretched over the padding of a plain popup (6 pixels) to its left, top and
// right edges; 4 pixels of the popup show below it.
DialogHeader {
    leftInset: -6
    rightInset: -6
    topInset: -6
    bottomInset: 4
    bottomPadding: 10
}
