import QtQuick
import QtQuick.Controls.Fusion
import app.core
import app.bottompanel

// The panel docked under a top item in a split view, as the main window holds it.
Item {
    width: 1400
    height: 500

    function grant() {
        AccountManager.activeRole.manualControl = true
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Vertical

        Rectangle {
            SplitView.fillHeight: true
            color: "grey"
        }

        BottomPanel {
            objectName: "panel"
            SplitView.preferredHeight: 245
        }
    }
}
