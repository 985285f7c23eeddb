/*
 * Converts the role and user records to and from JSON, and into the proxies that the rest of the
 * system sees. A user refers to its role by number: on writing, both records ask the same context
 * for the role's id, and on reading, the context leads that id back to the role object. Both
 * directions therefore need one context shared by the roles and users of a pass. Without a context
 * the id is written as 0, which reads back as no role.
 */
#include "app/core/accounts/loginrecords.h"

#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

namespace {

const zel::JsonTypeRegistration<Role> s_roleType(QStringLiteral("Role"));
const zel::JsonTypeRegistration<User> s_userType(QStringLiteral("User"));

// These keys are the file format, used for both writing and reading; changing one makes existing
// files lose that value on loading.
const QString IdKey = QStringLiteral("@id");
const QString NameKey = QStringLiteral("name");
const QString GrantPrivilegesKey = QStringLiteral("grantPrivileges");
const QString HardwareConfigurationKey = QStringLiteral("hardwareConfiguration");
const QString ManualControlKey = QStringLiteral("manualControl");
const QString EditProgramsKey = QStringLiteral("editPrograms");
const QString EditDashboardKey = QStringLiteral("editDashboard");
const QString EditGlobalSettingsKey = QStringLiteral("editGlobalSettings");
const QString RoleKey = QStringLiteral("role");
const QString PasswordHashKey = QStringLiteral("passwordHash");
const QString UserPreferencesKey = QStringLiteral("userPreferences");
const QString ForcePwChangeKey = QStringLiteral("forcePwChange");

} // namespace

Role::Role(QObject *parent)
    : QObject(parent)
{
}

QJsonValue Role::toJson(zel::JsonContext *context)
{
    return QJsonObject {
        { IdKey, context ? context->objectToId(this) : 0 },
        { NameKey, m_name },
        { GrantPrivilegesKey, m_grantPrivileges },
        { HardwareConfigurationKey, m_hardwareConfiguration },
        { ManualControlKey, m_manualControl },
        { EditProgramsKey, m_editPrograms },
        { EditDashboardKey, m_editDashboard },
        { EditGlobalSettingsKey, m_editGlobalSettings },
    };
}

// Takes the name and rights only; "@id" is not read here.
void Role::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    const QJsonObject object = json.toObject();
    m_name = object.value(NameKey).toString();
    // A right the data lacks follows grantPrivileges, so an older admin role keeps every right.
    const auto read = [&](const QString &key) {
        const QJsonValue value = object.value(key);
        // A value of another type, such as the number 1, counts as missing.
        return value.isBool() ? value.toBool() : m_grantPrivileges;
    };
    // Has to be read first, as the other rights fall back on it. With grantPrivileges true,
    // editPrograms false and nothing else given, editPrograms stays false and the remaining four
    // become true. If grantPrivileges itself is missing it keeps its present value, false in a new
    // record.
    m_grantPrivileges = read(GrantPrivilegesKey);
    m_hardwareConfiguration = read(HardwareConfigurationKey);
    m_manualControl = read(ManualControlKey);
    m_editPrograms = read(EditProgramsKey);
    m_editDashboard = read(EditDashboardKey);
    m_editGlobalSettings = read(EditGlobalSettingsKey);
}

RoleProxy *Role::toProxy() const
{
    auto *proxy = new RoleProxy;
    proxy->setName(m_name);
    proxy->setGrantPrivileges(m_grantPrivileges);
    proxy->setHardwareConfiguration(m_hardwareConfiguration);
    proxy->setManualControl(m_manualControl);
    proxy->setEditPrograms(m_editPrograms);
    proxy->setEditDashboard(m_editDashboard);
    proxy->setEditUserProfile(m_editGlobalSettings);
    return proxy;
}

User::User(QObject *parent)
    : QObject(parent)
{
}

QJsonValue User::toJson(zel::JsonContext *context)
{
    QJsonObject json {
        { NameKey, m_name },
        { RoleKey, m_role && context ? context->objectToId(m_role) : 0 },
        { PasswordHashKey, QString::fromLatin1(m_passwordHash) },
        { UserPreferencesKey, m_userPreferences },
    };
    // Absent otherwise, so that files stay as the other program and older versions write them.
    if (m_forcePwChange)
        json.insert(ForcePwChangeKey, true);
    return json;
}

void User::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    m_userPreferences = object.value(UserPreferencesKey).toObject();
    m_name = object.value(NameKey).toString();
    m_passwordHash = object.value(PasswordHashKey).toString().toLatin1();
    m_forcePwChange = object.value(ForcePwChangeKey).toBool(false);
    // Cleared first, so a record that is read again does not keep its former role when the new id
    // is 0 or leads to no role.
    m_role = nullptr;
    const int id = object.value(RoleKey).toInt(0);
    if (id == 0 || !context)
        return;
    // The record may be dropped before a late role registers.
    const QPointer<User> self(this);
    context->objectFromId(
            id,
            [self](QObject *object) {
                // The cast gives null if the id belongs to an object that is not a Role, which
                // leaves the user without a role.
                if (self)
                    self->m_role = qobject_cast<Role *>(object);
            },
            false);
}

UserProxy *User::toProxy() const
{
    auto *proxy = new UserProxy;
    proxy->setName(m_name);
    // Views can tell from the placeholder that a password is set without getting its hash; an
    // empty text means there is none.
    proxy->setPassword(m_passwordHash.isEmpty() ? QString()
                                                : QString(UserProxy::PasswordPlaceholder));
    proxy->setRole(m_role ? m_role->name() : QString());
    proxy->setPreferences(m_userPreferences);
    // The record keeps no password time, so each proxy gets the time of its creation and is marked
    // as not expiring.
    proxy->setPasswordTime(zel::TimeBase::now());
    proxy->setPwExpires(false);
    proxy->setForcePwChange(m_forcePwChange);
    proxy->setLocked(false);
    // Has to follow the setters, so that filling in the proxy does not count as an edit when it is
    // stored later.
    proxy->clearChangeMarks();
    return proxy;
}
