#pragma once

#include "app_core_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class RoleProxy;
Q_MOC_INCLUDE("app/core/accounts/roleproxy.h")

// The six rights of one role as a plain value: what the server keeps for the user a station
// logged in as, and what travels to that station in the login's answer.
struct APP_CORE_EXPORT RoleRights
{
    bool grantPrivileges = false;
    bool hardwareConfiguration = false;
    bool manualControl = false;
    bool editPrograms = false;
    bool editDashboard = false;
    bool editUserProfile = false;

    // No role: no right.
    static RoleRights of(const RoleProxy *role);
    void applyTo(RoleProxy *role) const;
    // {"manualControl": true, ...}, every right named; a right absent or not a boolean reads
    // as not held.
    QJsonObject toJson() const;
    static RoleRights fromJson(const QJsonObject &json);
    bool operator==(const RoleRights &other) const = default;
};

// Which right a command on the plant needs: decided here once for the server's own window
// (Permissions.qml asks) and for the commands that stations send. A write of a parameter and a
// controller's state need manualControl; a program's start, stop, pause, resume and skip need
// editPrograms, and hardwareConfiguration as well where the program asks for the hardware role.
// QML singleton AccessRights of app.core. GUI thread only.
class APP_CORE_EXPORT AccessRights : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AccessRights(QObject *parent = nullptr);

    // The names of the rights, as RoleProxy's properties and the refusals name them.
    static const QString ManualControl;
    static const QString EditPrograms;
    static const QString HardwareConfiguration;

    static bool mayEditProgram(const RoleRights &rights, bool hardwareRoleRequired);
    // The first right `rights` lacks for the object command `command` on `object` (a
    // parameter's assignValue; a program's start, stop, pause, unpause or skip; a controller's
    // setState); empty when it holds them all, and for any other command, which no receiver
    // carries out.
    static QString missingRight(const RoleRights &rights, const QObject *object,
                                const QString &command);

    // Whether `role` may edit and run a program that asks for the hardware role or not.
    Q_INVOKABLE bool canEditProgram(RoleProxy *role, bool hardwareRoleRequired) const;
};
