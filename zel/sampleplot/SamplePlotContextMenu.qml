import QtQuick
import FusionTweaks

// A right-click menu for the SamplePlot it is declared in.
Menu {
    id: menu

    readonly property SamplePlot plot: parent as SamplePlot

    Connections {
        target: menu.plot
        function onShowContextMenu() { menu.popup() }
    }

    MenuItem {
        text: qsTr("Fit Data")
        onTriggered: menu.plot.setView(menu.plot.zoomFit())
    }
}
