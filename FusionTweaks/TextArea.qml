import QtQuick
import QtQuick.Controls.Fusion as Fusion
import FusionTweaks

Fusion.TextArea {
    id: control

    renderType: control.HierarchyProperties.scale === 1 ? Text.NativeRendering : Text.QtRendering
}
