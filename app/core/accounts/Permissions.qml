pragma Singleton
import QtQml
import app.core

// Whether the active role may edit an automation program; AccessRights decides, as it does for
// the commands that stations send. The rights are read here so that every binding that asks
// is evaluated again when the active role, its rights or the program change.
QtObject {
    property RoleProxy activeRole: AccountManager.activeRole

    function canEditProgram(p) {
        if (!p || !activeRole)
            return false
        void [activeRole.editPrograms, activeRole.hardwareConfiguration]
        return AccessRights.canEditProgram(activeRole, p.hardwareRoleRequired === true)
    }
}
