import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.dialogs

// The project's images, managed through the dashboard's image selector. The selector is made by
// module and type name when the page is first shown.
ColumnLayout {
    id: page

    property QtObject selector: null

    function ensureSelector() {
        if (page.selector)
            return
        page.selector = ZelDialogs.createObject("app.dashboard", "ProjectImageSelector", holder,
                                                {})
        if (page.selector)
            page.selector.anchors.fill = holder
    }

    onVisibleChanged: {
        if (page.visible)
            page.ensureSelector()
    }

    Label {
        text: qsTr("Manage project images")
        font.bold: true
    }

    Item {
        id: holder

        Layout.fillWidth: true
        Layout.fillHeight: true
        implicitHeight: page.selector ? page.selector.implicitHeight : 0
    }
}
