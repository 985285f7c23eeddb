import QtQuick
import QtTest
import app.core

TestCase {
    name: "Permissions"

    QtObject {
        id: program
        property bool hardwareRoleRequired: false
    }

    property bool editable: Permissions.canEditProgram(program)

    function grant(editPrograms, hardwareConfiguration) {
        const role = AccountManager.newRoleProxy()
        role.editPrograms = editPrograms
        role.hardwareConfiguration = hardwareConfiguration
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        program.hardwareRoleRequired = false
        grant(false, false)
    }

    function test_rights_data() {
        return [
            { tag: "no rights", edit: false, hardware: false, required: false, expected: false },
            { tag: "edit", edit: true, hardware: false, required: false, expected: true },
            { tag: "hardware only", edit: false, hardware: true, required: false, expected: false },
            { tag: "hardware program, edit", edit: true, hardware: false, required: true,
              expected: false },
            { tag: "hardware program, hardware only", edit: false, hardware: true, required: true,
              expected: false },
            { tag: "hardware program, both", edit: true, hardware: true, required: true,
              expected: true },
        ]
    }

    function test_rights(data) {
        compare(Permissions.activeRole, AccountManager.activeRole)
        program.hardwareRoleRequired = data.required
        grant(data.edit, data.hardware)
        compare(Permissions.canEditProgram(program), data.expected)
        // The binding follows the role and the program without being asked.
        compare(editable, data.expected)
    }

    function test_nullProgram() {
        grant(true, true)
        compare(Permissions.canEditProgram(null), false)
        compare(Permissions.canEditProgram(undefined), false)
    }

    function test_bindingFollowsChanges() {
        grant(true, false)
        verify(editable)
        program.hardwareRoleRequired = true
        verify(!editable)
        AccountManager.activeRole.hardwareConfiguration = true
        verify(editable)
        AccountManager.activeRole.editPrograms = false
        verify(!editable)
    }
}
