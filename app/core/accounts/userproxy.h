#pragma once

#include "app_core_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One user as it travels between a login provider, the account manager, the views and the user
// editor. Holds data only; a provider converts between its stored records and proxies. Six change
// marks tell a provider's store which fields were edited: a setter sets its field's mark whenever
// it stores a different value, and only clearChangeMarks() clears them. `password` carries a
// typed plain password, or the placeholder "********" when a provider filled the proxy (never a
// hash). Owned by whoever made it: a parentless proxy handed to QML belongs to the script engine.
// Used by one thread at a time.
class APP_CORE_EXPORT UserProxy : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged FINAL)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged FINAL)
    Q_PROPERTY(QJsonObject preferences READ preferences WRITE setPreferences NOTIFY
                   preferencesChanged FINAL)
    Q_PROPERTY(double passwordTime READ passwordTime NOTIFY passwordTimeChanged FINAL)
    Q_PROPERTY(bool forcePwChange READ forcePwChange WRITE setForcePwChange NOTIFY
                   forcePwChangeChanged FINAL)
    Q_PROPERTY(bool pwExpires READ pwExpires WRITE setPwExpires NOTIFY pwExpiresChanged FINAL)

public:
    // What a provider puts into `password` when the user has a stored password.
    static constexpr QLatin1StringView PasswordPlaceholder { "********" };

    explicit UserProxy(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString role() const { return m_role; }
    void setRole(const QString &role);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    QJsonObject preferences() const { return m_preferences; }
    void setPreferences(const QJsonObject &preferences);
    double passwordTime() const { return m_passwordTime; }
    // For providers only (not a property write): seconds since the epoch. NaN on either side
    // counts as a change.
    void setPasswordTime(double passwordTime);
    bool forcePwChange() const { return m_forcePwChange; }
    void setForcePwChange(bool forcePwChange);
    bool pwExpires() const { return m_pwExpires; }
    void setPwExpires(bool pwExpires);

    bool roleModified() const { return m_roleModified; }
    bool passwordModified() const { return m_passwordModified; }
    bool lockedModified() const { return m_lockedModified; }
    bool preferencesModified() const { return m_preferencesModified; }
    bool forcePwChangeModified() const { return m_forcePwChangeModified; }
    bool pwExpiresModified() const { return m_pwExpiresModified; }
    // Sets the preferences mark without a change (the account manager stores preferences that
    // may equal the ones the user had at login).
    void markPreferencesModified() { m_preferencesModified = true; }
    void clearChangeMarks();

    Q_INVOKABLE void reset();
    Q_INVOKABLE void assign(const UserProxy *other);
    Q_INVOKABLE UserProxy *clone() const;

signals:
    void nameChanged();
    void roleChanged();
    void passwordChanged();
    void lockedChanged();
    void preferencesChanged();
    void passwordTimeChanged();
    void forcePwChangeChanged();
    void pwExpiresChanged();

private:
    QString m_name;
    QString m_role;
    QString m_password;
    QJsonObject m_preferences;
    bool m_locked = false;
    bool m_forcePwChange = false;
    bool m_pwExpires = true;
    double m_passwordTime = 0.0;

    bool m_roleModified = false;
    bool m_passwordModified = false;
    bool m_lockedModified = false;
    bool m_preferencesModified = false;
    bool m_forcePwChangeModified = false;
    bool m_pwExpiresModified = false;
};
