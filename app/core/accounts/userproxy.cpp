/*
 * Holds a user's values together with marks that say which of them were edited. Setters store a
 * differing value, set the mark if the field has one, and emit. The bulk operations reuse the
 * setters to get the signals, which disturbs the marks, so they put the marks right as their last
 * step.
 */
#include "app/core/accounts/userproxy.h"

#include <cmath>

namespace {

// Stores `value` when it differs, sets the mark (when there is one) before the signal, so a
// slot connected to the signal already sees it.
template<typename T, typename Signal>
void change(UserProxy *proxy, T &field, const T &value, bool *mark, Signal signal)
{
    if (field == value)
        return;
    field = value;
    if (mark)
        *mark = true;
    emit(proxy->*signal)();
}

} // namespace

UserProxy::UserProxy(QObject *parent)
    : QObject(parent)
{
}

void UserProxy::setName(const QString &name)
{
    // No mark belongs to the name, so a rename shows only through the signal and the value itself.
    change(this, m_name, name, nullptr, &UserProxy::nameChanged);
}

void UserProxy::setRole(const QString &role)
{
    change(this, m_role, role, &m_roleModified, &UserProxy::roleChanged);
}

void UserProxy::setPassword(const QString &password)
{
    change(this, m_password, password, &m_passwordModified, &UserProxy::passwordChanged);
}

void UserProxy::setLocked(bool locked)
{
    change(this, m_locked, locked, &m_lockedModified, &UserProxy::lockedChanged);
}

void UserProxy::setPreferences(const QJsonObject &preferences)
{
    change(this, m_preferences, preferences, &m_preferencesModified,
           &UserProxy::preferencesChanged);
}

void UserProxy::setPasswordTime(double passwordTime)
{
    // NaN is unequal even to itself, so storing NaN over NaN emits again, while 5.0 over 5.0
    // returns here. No mark is set for this field.
    if (m_passwordTime == passwordTime && !std::isnan(passwordTime))
        return;
    m_passwordTime = passwordTime;
    emit passwordTimeChanged();
}

void UserProxy::setForcePwChange(bool forcePwChange)
{
    change(this, m_forcePwChange, forcePwChange, &m_forcePwChangeModified,
           &UserProxy::forcePwChangeChanged);
}

void UserProxy::setPwExpires(bool pwExpires)
{
    change(this, m_pwExpires, pwExpires, &m_pwExpiresModified, &UserProxy::pwExpiresChanged);
}

void UserProxy::clearChangeMarks()
{
    m_roleModified = false;
    m_passwordModified = false;
    m_lockedModified = false;
    m_preferencesModified = false;
    m_forcePwChangeModified = false;
    m_pwExpiresModified = false;
}

void UserProxy::reset()
{
    setName(QString());
    setRole(QString());
    setPassword(QString());
    setLocked(false);
    setPreferences(QJsonObject());
    setPasswordTime(0.0);
    setForcePwChange(false);
    // True is the initial value of this field; the other flags go back to false.
    setPwExpires(true);
    // Must come last: each setter above that changed a value has marked its field. Slots called by
    // those setters can still see the marks set.
    clearChangeMarks();
}

void UserProxy::assign(const UserProxy *other)
{
    if (!other)
        return;
    setLocked(other->m_locked);
    setName(other->m_name);
    setRole(other->m_role);
    setPassword(other->m_password);
    setPreferences(other->m_preferences);
    setPasswordTime(other->m_passwordTime);
    setForcePwChange(other->m_forcePwChange);
    setPwExpires(other->m_pwExpires);
    // The marks are copied after the values, because the setters mark whatever differs from the
    // old content. Copying an unedited user with role "op" into an empty proxy sets the role mark
    // in setRole(), and this step clears it again. The marks then tell what was edited in the
    // source, not what the copying changed.
    m_roleModified = other->m_roleModified;
    m_passwordModified = other->m_passwordModified;
    m_lockedModified = other->m_lockedModified;
    m_preferencesModified = other->m_preferencesModified;
    m_forcePwChangeModified = other->m_forcePwChangeModified;
    m_pwExpiresModified = other->m_pwExpiresModified;
}

UserProxy *UserProxy::clone() const
{
    auto *copy = new UserProxy;
    copy->assign(this);
    return copy;
}
