#pragma once

#include "app_core_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class RoleProxy;
class UserProxy;

// A role as the in-memory and file login providers keep it, and as the users file holds it: a
// name and six rights. Never leaves its provider; the rest of the system sees RoleProxy copies.
// Its JSON carries "@id", through which users refer to it. Owned by the provider's role list.
class APP_CORE_EXPORT Role : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit Role(QObject *parent = nullptr);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // A new parentless proxy; the caller owns it.
    RoleProxy *toProxy() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool grantPrivileges() const { return m_grantPrivileges; }
    void setGrantPrivileges(bool value) { m_grantPrivileges = value; }
    bool hardwareConfiguration() const { return m_hardwareConfiguration; }
    void setHardwareConfiguration(bool value) { m_hardwareConfiguration = value; }
    bool manualControl() const { return m_manualControl; }
    void setManualControl(bool value) { m_manualControl = value; }
    bool editPrograms() const { return m_editPrograms; }
    void setEditPrograms(bool value) { m_editPrograms = value; }
    bool editDashboard() const { return m_editDashboard; }
    void setEditDashboard(bool value) { m_editDashboard = value; }
    // Shown to the views as RoleProxy::editUserProfile.
    bool editGlobalSettings() const { return m_editGlobalSettings; }
    void setEditGlobalSettings(bool value) { m_editGlobalSettings = value; }

private:
    QString m_name;
    bool m_grantPrivileges = false;
    bool m_hardwareConfiguration = false;
    bool m_manualControl = false;
    bool m_editPrograms = false;
    bool m_editDashboard = false;
    bool m_editGlobalSettings = false;
};

// A user as the in-memory and file login providers keep it: login name, bcrypt hash (empty: no
// password), a non-owning reference to a role of the same provider, the stored preferences,
// and whether the password must be changed at the next login. No lock state or password
// times: toProxy gives fixed values for those. The hash never leaves the record through a
// proxy. Owned by the provider's user list.
class APP_CORE_EXPORT User : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit User(QObject *parent = nullptr);

    QJsonValue toJson(zel::JsonContext *context) override;
    // The role id is resolved when the role registers in the same pass, earlier or later.
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // A new parentless proxy without change marks; the caller owns it.
    UserProxy *toProxy() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QByteArray passwordHash() const { return m_passwordHash; }
    void setPasswordHash(const QByteArray &hash) { m_passwordHash = hash; }
    // Null once the role record is gone.
    Role *role() const { return m_role; }
    void setRole(Role *role) { m_role = role; }
    QJsonObject userPreferences() const { return m_userPreferences; }
    void setUserPreferences(const QJsonObject &preferences) { m_userPreferences = preferences; }
    // The password must be changed at the next login; in the file only while set.
    bool forcePwChange() const { return m_forcePwChange; }
    void setForcePwChange(bool force) { m_forcePwChange = force; }

private:
    QString m_name;
    QByteArray m_passwordHash;
    QPointer<Role> m_role;
    QJsonObject m_userPreferences;
    bool m_forcePwChange = false;
};
