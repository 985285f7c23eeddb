pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.utils
import app.core
import app.components
import app.dialogs

// The installation: the users and roles of every login provider, the backup folder, and the
// configuration program, started with administrator rights. The new configuration takes effect
// at the next start.
ColumnLayout {
    id: page

    // The configuration program; a property so that another installation layout can point
    // elsewhere.
    property string configurationProgram: File.applicationPath() + "/zelconfig"
    // Opens the users-and-roles editor and tells a failed launch; another object with the same
    // functions may stand in.
    property QtObject dialogs: ZelDialogs

    // The restart is asked for only once the configuration program has run; a launch that
    // failed (missing program, refused elevation) is told in the window.
    function configure() {
        const dialogs = page.dialogs
        const window = ZelQml.windowOf(page)
        System.runToolAsAdmin(page.configurationProgram, window, (ran, error) => {
            if (ran) {
                console.info("Please restart ZEL to apply the new configuration.")
                return
            }
            dialogs.showMessageDialog(window, qsTr("Configure"),
                                      qsTr("The configuration program could not be started: %1")
                                      .arg(error))
        })
    }

    AlignmentGroup.mode: AlignmentGroup.Grouped

    Repeater {
        objectName: "providers"
        model: AccountManager.loginProviders

        Button {
            required property QtObject modelData

            objectName: "editProvider"
            text: "Edit " + modelData.objectName + " Users and Roles..."
            onClicked: page.dialogs.customDialogHelper(page, "app.configeditor",
                                                     "LoginProviderEditDialog",
                                                     { target: modelData })
        }
    }

    DialogSeparator {
        Layout.fillWidth: true
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Settings that apply to all users on this computer, and can only be adjusted by a system Administrator.")
        wrapMode: Text.Wrap
    }

    SettingsPathField {
        objectName: "backupPath"
        Layout.fillWidth: true
        target: ProjectManager
        property: "backupPath"
        readOnly: true
        modifiesProject: false
        label: qsTr("Backup Path")
    }

    Button {
        objectName: "configure"
        text: qsTr("Configure...")
        icon.source: "image://icons/shield"
        onClicked: page.configure()
    }

    Item {
        Layout.fillHeight: true
    }
}
