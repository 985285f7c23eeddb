pragma Singleton
import QtQml
import app.core

// Whether the active role may edit an automation program. Written in QML so that every binding
// that asks is evaluated again when the active role, its rights or the program change.
QtObject {
    property RoleProxy activeRole: AccountManager.activeRole

    function canEditProgram(p) {
        if (!p)
            return false
        if (!activeRole || !activeRole.editPrograms)
            return false
        if (p.hardwareRoleRequired && !activeRole.hardwareConfiguration)
            return false
        return true
    }
}
