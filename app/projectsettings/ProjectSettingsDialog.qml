import QtQuick
import app.core
import app.components

// "Preferences": the project's settings and the installation's users and system settings, one
// page per subject. Each page is enabled by one right of the active role and follows it live; a
// disabled page is still shown.
SettingsDialogBase {
    id: dialog

    readonly property RoleProxy role: AccountManager.activeRole

    title: qsTr("Preferences")
    tabModel: [qsTr("Project"), qsTr("Data Logging"), qsTr("PDF Report"), qsTr("Colors"),
        qsTr("Images"), qsTr("Dashboard"), qsTr("Interface"), qsTr("Units"),
        qsTr("System && Users")]

    MetaSettings {
        objectName: "MetaSettings"
        enabled: dialog.role.editDashboard
    }
    LoggingSettings {
        objectName: "LoggingSettings"
        enabled: dialog.role.editPrograms
    }
    PdfReport {
        objectName: "PdfReport"
        enabled: dialog.role.editPrograms
    }
    ColorSettings {
        objectName: "ColorSettings"
        enabled: dialog.role.editDashboard
    }
    ImageSettings {
        objectName: "ImageSettings"
        enabled: dialog.role.editDashboard
    }
    DashboardSettings {
        objectName: "DashboardSettings"
        enabled: dialog.role.editDashboard
    }
    UiSettings {
        objectName: "UiSettings"
    }
    UnitSettings {
        objectName: "UnitSettings"
        enabled: dialog.role.editPrograms
    }
    SecuritySettings {
        objectName: "SecuritySettings"
        enabled: dialog.role.grantPrivileges
    }
}
