#pragma once

#include "app_core_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One role as it travels between a login provider, the account manager, the views and the role
// editor: its name, the six rights the views check, and free role data that a store may keep
// (nothing interprets it). No change marks: a role store writes all six rights. Owned like
// UserProxy; used by one thread at a time.
class APP_CORE_EXPORT RoleProxy : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(bool grantPrivileges READ grantPrivileges WRITE setGrantPrivileges NOTIFY
                   grantPrivilegesChanged FINAL)
    Q_PROPERTY(bool hardwareConfiguration READ hardwareConfiguration WRITE
                   setHardwareConfiguration NOTIFY hardwareConfigurationChanged FINAL)
    Q_PROPERTY(bool manualControl READ manualControl WRITE setManualControl NOTIFY
                   manualControlChanged FINAL)
    Q_PROPERTY(bool editPrograms READ editPrograms WRITE setEditPrograms NOTIFY
                   editProgramsChanged FINAL)
    Q_PROPERTY(bool editDashboard READ editDashboard WRITE setEditDashboard NOTIFY
                   editDashboardChanged FINAL)
    Q_PROPERTY(bool editUserProfile READ editUserProfile WRITE setEditUserProfile NOTIFY
                   editUserProfileChanged FINAL)
    Q_PROPERTY(QJsonObject roleData READ roleData WRITE setRoleData NOTIFY roleDataChanged FINAL)

public:
    explicit RoleProxy(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool grantPrivileges() const { return m_grantPrivileges; }
    void setGrantPrivileges(bool value);
    bool hardwareConfiguration() const { return m_hardwareConfiguration; }
    void setHardwareConfiguration(bool value);
    bool manualControl() const { return m_manualControl; }
    void setManualControl(bool value);
    bool editPrograms() const { return m_editPrograms; }
    void setEditPrograms(bool value);
    bool editDashboard() const { return m_editDashboard; }
    void setEditDashboard(bool value);
    bool editUserProfile() const { return m_editUserProfile; }
    void setEditUserProfile(bool value);
    QJsonObject roleData() const { return m_roleData; }
    void setRoleData(const QJsonObject &roleData);

    Q_INVOKABLE void assign(const RoleProxy *other);
    Q_INVOKABLE RoleProxy *clone() const;
    Q_INVOKABLE void makeAdmin();
    // Name empty, no rights, empty role data; what a logout does to the active role.
    void reset();

signals:
    void nameChanged();
    void grantPrivilegesChanged();
    void hardwareConfigurationChanged();
    void manualControlChanged();
    void editProgramsChanged();
    void editDashboardChanged();
    void editUserProfileChanged();
    void roleDataChanged();

private:
    void setRights(bool value);

    QString m_name;
    bool m_grantPrivileges = false;
    bool m_hardwareConfiguration = false;
    bool m_manualControl = false;
    bool m_editPrograms = false;
    bool m_editDashboard = false;
    bool m_editUserProfile = false;
    QJsonObject m_roleData;
};
