import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.core

// The look of the main window's STOP and ABORT buttons. Showing or hiding them is for roles with
// the hardware configuration right.
ColumnLayout {
    id: page

    function write(name, value) {
        if (Project[name] === value)
            return
        Project[name] = value
        ProjectManager.setShouldSave()
    }

    Switch {
        objectName: "bigButtons"
        text: qsTr("Big STOP/ABORT buttons")
        checked: Project.bigButtons
        onToggled: page.write("bigButtons", checked)
    }

    Switch {
        objectName: "abortEnabled"
        text: qsTr("Show ABORT button")
        enabled: AccountManager.activeRole.hardwareConfiguration
        checked: Project.abortEnabled
        onToggled: page.write("abortEnabled", checked)
    }

    Switch {
        objectName: "stopEnabled"
        text: qsTr("Show STOP button")
        enabled: AccountManager.activeRole.hardwareConfiguration
        checked: Project.stopEnabled
        onToggled: page.write("stopEnabled", checked)
    }

    Item {
        Layout.fillHeight: true
    }
}
