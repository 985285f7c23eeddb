#pragma once

#include "app_core_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class ObjectFactoryRegistry;
}

// Conveniences of the operating-system account kept between runs: the user name last typed at
// login, whether that user's password was empty, the last and the recent projects, the bottom
// panel's tab, a template project and the log folders the person confirmed for projects. They live in "settings.json" in the application's
// writable configuration folder, read once at construction. The file is rewritten atomically
// (a crash leaves the old or the new content) once per event-loop pass after a change, and at
// destruction, so a crash loses at most the changes of the current pass. QML singleton of
// app.core, owned by the engine's singleton stack; GUI thread only.
class APP_CORE_EXPORT OsUserSettings : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int bottomPanelTabIndex READ bottomPanelTabIndex WRITE setBottomPanelTabIndex
                   NOTIFY bottomPanelTabIndexChanged)
    Q_PROPERTY(QStringList recentProjects READ recentProjects WRITE setRecentProjects
                   NOTIFY recentProjectsChanged)
    Q_PROPERTY(QString templateProject READ templateProject WRITE setTemplateProject
                   NOTIFY templateProjectChanged)
    Q_PROPERTY(QString lastUserName READ lastUserName WRITE setLastUserName
                   NOTIFY lastUserNameChanged)
    Q_PROPERTY(QString lastProjectPath READ lastProjectPath WRITE setLastProjectPath
                   NOTIFY lastProjectPathChanged)
    Q_PROPERTY(bool lastPasswordIsEmpty READ lastPasswordIsEmpty WRITE setLastPasswordIsEmpty
                   NOTIFY lastPasswordIsEmptyChanged)
    Q_PROPERTY(QVariantMap confirmedFolders READ confirmedFolders NOTIFY confirmedFoldersChanged)

public:
    OsUserSettings(QObject *parent, zel::ObjectFactoryRegistry *registry);
    ~OsUserSettings() override;

    static OsUserSettings *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The configuration folder + "/settings.json".
    static QString filePath();

    int bottomPanelTabIndex() const { return m_bottomPanelTabIndex; }
    void setBottomPanelTabIndex(int index);
    QStringList recentProjects() const { return m_recentProjects; }
    void setRecentProjects(const QStringList &projects);
    QString templateProject() const { return m_templateProject; }
    void setTemplateProject(const QString &path);
    QString lastUserName() const { return m_lastUserName; }
    void setLastUserName(const QString &name);
    QString lastProjectPath() const { return m_lastProjectPath; }
    void setLastProjectPath(const QString &path);
    bool lastPasswordIsEmpty() const { return m_lastPasswordIsEmpty; }
    void setLastPasswordIsEmpty(bool empty);

    // The log and report folders outside the documents folder that the person took, as a list
    // of folders by project file ("" for a project not yet saved).
    QVariantMap confirmedFolders() const;
    Q_INVOKABLE void confirmFolder(const QString &project, const QString &folder);
    // A project saved under another name keeps what was confirmed for it.
    Q_INVOKABLE void carryConfirmedFolders(const QString &from, const QString &to);

    QJsonValue toJson(zel::JsonContext *context) override;
    // Keys missing or of another type keep the current value, except "recentProjects": missing
    // gives an empty list, and a non-string element an empty string.
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void bottomPanelTabIndexChanged();
    void recentProjectsChanged();
    void templateProjectChanged();
    void lastUserNameChanged();
    void lastProjectPathChanged();
    void lastPasswordIsEmptyChanged();
    void confirmedFoldersChanged();

private:
    void load();
    void save();
    void scheduleSave();

    QString m_lastUserName = QStringLiteral("admin");
    bool m_lastPasswordIsEmpty = true;
    QString m_lastProjectPath;
    QString m_templateProject;
    zel::ObjectFactoryRegistry *m_registry = nullptr;
    QStringList m_recentProjects;
    QMap<QString, QStringList> m_confirmedFolders;
    qint32 m_bottomPanelTabIndex = 0;
    bool m_loading = false;
    bool m_savePending = false;
};
