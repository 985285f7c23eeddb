/*
 * Holds a role's values and reports changes to them. Each public setter goes through one template
 * that compares, stores and then emits, so a signal means the value really differs from the one
 * before. The bulk operations are built from these setters, so listeners receive one signal per
 * differing field and can see a half-updated role between two signals.
 */
#include "app/core/accounts/roleproxy.h"

namespace {

// Must store before it emits: a slot that reads the property back would otherwise get the old
// value. Equal input returns early, which also ends a loop between two properties bound to each
// other.
template<typename T, typename Signal>
void change(RoleProxy *proxy, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(proxy->*signal)();
}

} // namespace

RoleProxy::RoleProxy(QObject *parent)
    : QObject(parent)
{
}

void RoleProxy::setName(const QString &name)
{
    change(this, m_name, name, &RoleProxy::nameChanged);
}

void RoleProxy::setGrantPrivileges(bool value)
{
    change(this, m_grantPrivileges, value, &RoleProxy::grantPrivilegesChanged);
}

void RoleProxy::setHardwareConfiguration(bool value)
{
    change(this, m_hardwareConfiguration, value, &RoleProxy::hardwareConfigurationChanged);
}

void RoleProxy::setManualControl(bool value)
{
    change(this, m_manualControl, value, &RoleProxy::manualControlChanged);
}

void RoleProxy::setEditPrograms(bool value)
{
    change(this, m_editPrograms, value, &RoleProxy::editProgramsChanged);
}

void RoleProxy::setEditDashboard(bool value)
{
    change(this, m_editDashboard, value, &RoleProxy::editDashboardChanged);
}

void RoleProxy::setEditUserProfile(bool value)
{
    change(this, m_editUserProfile, value, &RoleProxy::editUserProfileChanged);
}

void RoleProxy::setRoleData(const QJsonObject &roleData)
{
    change(this, m_roleData, roleData, &RoleProxy::roleDataChanged);
}

// Null leaves this role untouched. Assigning a role to itself emits nothing, since each comparison
// finds equal values.
void RoleProxy::assign(const RoleProxy *other)
{
    if (!other)
        return;
    setName(other->m_name);
    setGrantPrivileges(other->m_grantPrivileges);
    setHardwareConfiguration(other->m_hardwareConfiguration);
    setManualControl(other->m_manualControl);
    setEditPrograms(other->m_editPrograms);
    setEditDashboard(other->m_editDashboard);
    setEditUserProfile(other->m_editUserProfile);
    setRoleData(other->m_roleData);
}

RoleProxy *RoleProxy::clone() const
{
    // Made without a parent, so whoever called must take care of its lifetime. Connections are not
    // copied.
    auto *copy = new RoleProxy;
    copy->assign(this);
    return copy;
}

void RoleProxy::setRights(bool value)
{
    setGrantPrivileges(value);
    setHardwareConfiguration(value);
    setManualControl(value);
    setEditPrograms(value);
    setEditDashboard(value);
    setEditUserProfile(value);
}

// The name stays as it is; only the rights and the role data change.
void RoleProxy::makeAdmin()
{
    setRights(true);
    setRoleData(QJsonObject());
}

void RoleProxy::reset()
{
    setName(QString());
    setRights(false);
    setRoleData(QJsonObject());
}
