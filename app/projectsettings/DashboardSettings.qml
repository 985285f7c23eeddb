import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.utils
import app.core
import app.components

// The defaults of new dashboards: width, height and border style of the dashboard manager, which
// is looked up by module and name when the page is first shown.
ColumnLayout {
    id: page

    property QtObject manager: null

    function ensureManager() {
        if (page.manager)
            return
        const component = ZelQml.createComponent(
                "import QtQml\nimport app.dashboard\nQtObject { property QtObject manager: DashboardManager }",
                page)
        const holder = component ? component.createObject(page) : null
        const manager = holder ? holder.manager : null
        // A manager without the defaults offers nothing to edit.
        page.manager = manager && manager.defaultWidth !== undefined ? manager : null
    }

    onVisibleChanged: {
        if (page.visible)
            page.ensureManager()
    }

    AlignmentGroup.mode: AlignmentGroup.Grouped

    SettingsTextField {
        objectName: "defaultWidth"
        Layout.fillWidth: true
        target: page.manager
        property: "defaultWidth"
        numeric: true
        label: qsTr("Default dashboard width")
    }

    SettingsTextField {
        objectName: "defaultHeight"
        Layout.fillWidth: true
        target: page.manager
        property: "defaultHeight"
        numeric: true
        label: qsTr("Default dashboard height")
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(borderLabel.implicitHeight, borderStyle.implicitHeight)

        SettingsLabel {
            id: borderLabel

            width: borderLabel.implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Default border style")
        }

        ComboBox {
            id: borderStyle

            objectName: "defaultBorderStyle"
            x: borderLabel.width + 6
            width: Math.max(40, parent.width - borderStyle.x)
            anchors.verticalCenter: parent.verticalCenter
            // The manager's values start at 1 (Hidden 1, Visible 2; 0 is a dashboard's own
            // "use the project default"), in this order.
            model: [qsTr("Hidden"), qsTr("Visible")]
            currentIndex: page.manager ? page.manager.defaultBorderStyle - 1 : -1
            onActivated: index => {
                if (!page.manager || page.manager.defaultBorderStyle === index + 1)
                    return
                page.manager.defaultBorderStyle = index + 1
                ProjectManager.setShouldSave()
            }
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
