/*
 * Holds a role's six rights as plain flags, moves them between a RoleProxy and JSON, and decides
 * from them whether a command on an object is allowed. The decisions work on the flags alone, so
 * they need no live role. A refusal is reported as the name of the right that is missing, spelled
 * like its JSON key.
 */
#include "app/core/accounts/accessrights.h"

#include "app/core/accounts/roleproxy.h"
#include "zel/automation/program.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/parameter.h"

namespace {

// These texts are the JSON keys, so changing one makes fromJson() read that right as absent from
// data written before.
const QString GrantPrivilegesKey = QStringLiteral("grantPrivileges");
const QString HardwareConfigurationKey = QStringLiteral("hardwareConfiguration");
const QString ManualControlKey = QStringLiteral("manualControl");
const QString EditProgramsKey = QStringLiteral("editPrograms");
const QString EditDashboardKey = QStringLiteral("editDashboard");
const QString EditUserProfileKey = QStringLiteral("editUserProfile");

bool isProgramCommand(const QString &command)
{
    return command == QLatin1String("start") || command == QLatin1String("stop")
        || command == QLatin1String("pause") || command == QLatin1String("unpause")
        || command == QLatin1String("skip");
}

} // namespace

RoleRights RoleRights::of(const RoleProxy *role)
{
    // No role means no rights.
    if (!role)
        return {};
    // The values are matched by position; as all are flags, swapping two would still compile and
    // grant the wrong right.
    return { role->grantPrivileges(), role->hardwareConfiguration(), role->manualControl(),
             role->editPrograms(),    role->editDashboard(),         role->editUserProfile() };
}

// The role must not be null here, unlike in of().
void RoleRights::applyTo(RoleProxy *role) const
{
    role->setGrantPrivileges(grantPrivileges);
    role->setHardwareConfiguration(hardwareConfiguration);
    role->setManualControl(manualControl);
    role->setEditPrograms(editPrograms);
    role->setEditDashboard(editDashboard);
    role->setEditUserProfile(editUserProfile);
}

QJsonObject RoleRights::toJson() const
{
    return { { GrantPrivilegesKey, grantPrivileges },
             { HardwareConfigurationKey, hardwareConfiguration },
             { ManualControlKey, manualControl },
             { EditProgramsKey, editPrograms },
             { EditDashboardKey, editDashboard },
             { EditUserProfileKey, editUserProfile } };
}

RoleRights RoleRights::fromJson(const QJsonObject &json)
{
    // A missing key or a value that is not a JSON boolean, such as 1 or "true", counts as a right
    // not held.
    const auto held = [&json](const QString &key) { return json.value(key).toBool(false); };
    return { held(GrantPrivilegesKey), held(HardwareConfigurationKey), held(ManualControlKey),
             held(EditProgramsKey),    held(EditDashboardKey),         held(EditUserProfileKey) };
}

// Statics of one source file are initialised in order, so these copies must stay below the keys
// they are made from.
const QString AccessRights::ManualControl = ManualControlKey;
const QString AccessRights::EditPrograms = EditProgramsKey;
const QString AccessRights::HardwareConfiguration = HardwareConfigurationKey;

AccessRights::AccessRights(QObject *parent)
    : QObject(parent)
{
}

bool AccessRights::mayEditProgram(const RoleRights &rights, bool hardwareRoleRequired)
{
    // The hardware right only adds to the edit right: holding it without editPrograms is never
    // enough.
    return rights.editPrograms && (!hardwareRoleRequired || rights.hardwareConfiguration);
}

// Returns the first missing right, or an empty string when nothing is missing, which is also the
// answer for objects and commands not listed here.
QString AccessRights::missingRight(const RoleRights &rights, const QObject *object,
                                   const QString &command)
{
    if (qobject_cast<const zel::Parameter *>(object)) {
        if (command == QLatin1String("assignValue") && !rights.manualControl)
            return ManualControl;
        return {};
    }
    if (const auto *program = qobject_cast<const zel::Program *>(object)) {
        if (!isProgramCommand(command))
            return {};
        // Follows the same rule as mayEditProgram(), so the two must change together. When both
        // rights are missing, EditPrograms is the one named.
        if (!rights.editPrograms)
            return EditPrograms;
        if (program->hardwareRoleRequired() && !rights.hardwareConfiguration)
            return HardwareConfiguration;
        return {};
    }
    if (qobject_cast<const zel::Controller *>(object)) {
        if (command == QLatin1String("setState") && !rights.manualControl)
            return ManualControl;
        return {};
    }
    return {};
}

bool AccessRights::canEditProgram(RoleProxy *role, bool hardwareRoleRequired) const
{
    // A null role passes through of() as no rights, so the answer is false.
    return mayEditProgram(RoleRights::of(role), hardwareRoleRequired);
}
