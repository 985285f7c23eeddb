/*
 * Holds the save-on-exit preference of the logged-in user with a dirty flag, and converts the
 * preference to and from JSON. A change through the setter raises the flag, while a load resets it
 * and keeps it down until the load ends.
 */
#include "app/core/settings/usersettings.h"

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonObject>
#include <QQmlEngine>

namespace {

const zel::JsonTypeRegistration<UserSettings> s_type(QStringLiteral("UserSettings"));

} // namespace

UserSettings::UserSettings(QObject *parent)
    : QObject(parent)
{
}

UserSettings *UserSettings::create(QQmlEngine *engine, QJSEngine *)
{
    auto *settings = new UserSettings;
    zel::QmlSingletonStack::get(engine)->push(settings);
    return settings;
}

void UserSettings::setSaveOnExit(bool saveOnExit)
{
    if (m_saveOnExit == saveOnExit)
        return;
    m_saveOnExit = saveOnExit;
    emit saveOnExitChanged();
    // The new value is in place before the flag is raised, so a listener that stores the settings
    // on dirtyChanged writes the new value.
    setDirty(true);
}

void UserSettings::setDirty(bool dirty)
{
    if (m_loading || m_dirty == dirty)
        return;
    m_dirty = dirty;
    emit dirtyChanged();
}

QJsonValue UserSettings::toJson(zel::JsonContext *)
{
    return QJsonObject { { QStringLiteral("saveOnExit"), m_saveOnExit } };
}

void UserSettings::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    m_dirty = false;
    m_loading = true;
    const QJsonValue saveOnExit = json.toObject().value(QStringLiteral("saveOnExit"));
    if (saveOnExit.isBool())
        setSaveOnExit(saveOnExit.toBool());
    m_loading = false;
}
