#pragma once

// The real set-up of the tile view tests: the process as the main program prepares it, with
// HOME and the configuration folders in a temporary folder, an account manager with one memory
// login provider (the cases grant rights on its active role), and a `fixture` context property
// that makes parameters with GUI data (named, described, coloured, valued), the parameters of a
// dummy device, edits the project's colour table while views show it, records the log and finds
// a view's title bar and tools. What it makes it deletes in clear(); names collate in English.

#include "../app/shellenginesupport.h"
#include "../app/temporaryhome.h"

#include "app/core/project/project.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/dummydevice.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/timebase.h"

#include <QColor>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QStringList>
#include <QTemporaryDir>

class TileViewFixture : public QObject
{
    Q_OBJECT

public:
    zel::Context *context = nullptr;
    Project *project = nullptr;

    // A parameter registered under `name` with GUI data: `description`, `color` (a colour text,
    // none for the default) and `value` shown through its display text, with `unit`.
    Q_INVOKABLE zel::Parameter *parameter(const QString &name, const QString &description = {},
                                          const QString &color = {}, const QVariant &value = {},
                                          const QString &unit = {})
    {
        zel::Parameter *parameter = bare(name);
        auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->createComponent(zel::Parameter::CID_Gui));
        gui->setDescription(description);
        if (!color.isEmpty())
            gui->setColor(QColor(color));
        if (!unit.isEmpty())
            gui->setUnit(unit);
        if (value.isValid())
            setValue(parameter, value);
        return parameter;
    }

    // A registered parameter without GUI data.
    Q_INVOKABLE zel::Parameter *bare(const QString &name)
    {
        auto *parameter = new zel::Parameter(nullptr, context);
        parameter->setName(name);
        QQmlEngine::setObjectOwnership(parameter, QQmlEngine::CppOwnership);
        m_objects.append(parameter);
        return parameter;
    }

    Q_INVOKABLE void setValue(zel::Parameter *parameter, const QVariant &value)
    {
        parameter->setRaw(value);
        parameter->updateValueFromRaw(zel::now());
    }

    // Hides or shows the parameter in the lists of visible parameters.
    Q_INVOKABLE void setGuiVisible(zel::Parameter *parameter, bool visible)
    {
        qobject_cast<zel::ParamGuiData *>(parameter->createComponent(zel::Parameter::CID_Gui))
                ->setVisible(visible);
    }

    // A device without hardware; its parameters "dummy1", "actuator", "sensor" and "sine" get
    // GUI data here, as the parameter list would give them.
    Q_INVOKABLE QObject *dummyDevice()
    {
        auto *device = new zel::DummyDevice(nullptr, context);
        QQmlEngine::setObjectOwnership(device, QQmlEngine::CppOwnership);
        m_objects.append(device);
        for (zel::Parameter *parameter :
             { device->dummy1(), device->actuator(), device->sensor(), device->sine() }) {
            if (parameter)
                parameter->createComponent(zel::Parameter::CID_Gui);
        }
        return device;
    }

    // Deletes one of the objects made here while views may still show it.
    Q_INVOKABLE void deleteObject(QObject *object)
    {
        m_objects.removeAll(object);
        delete object;
    }

    // Sets a colour of the project's colour table, as the project's colour settings do.
    Q_INVOKABLE void setProjectColor(const QString &name, const QString &value)
    {
        project->colors()->insert(name, value);
    }
    // Takes the value of a project colour away (the map keeps the name without a value).
    Q_INVOKABLE void removeProjectColor(const QString &name)
    {
        project->colors()->clear(name);
    }

    // The common title bar of a view, or null; the items after its title are the view's tools.
    Q_INVOKABLE QQuickItem *titleBar(QQuickItem *view) const
    {
        return view ? view->findChild<QQuickItem *>(QStringLiteral("titleBar")) : nullptr;
    }
    Q_INVOKABLE QList<QQuickItem *> tools(QQuickItem *view) const
    {
        QList<QQuickItem *> result;
        QQuickItem *bar = titleBar(view);
        auto *row = bar ? bar->property("row").value<QQuickItem *>() : nullptr;
        if (!row)
            return result;
        for (QQuickItem *item : row->childItems()) {
            if (item->objectName() != QLatin1String("titleLabel"))
                result.append(item);
        }
        return result;
    }

    // Whether `object` still lives, for dialogs that end their own lives.
    Q_INVOKABLE int watch(QObject *object)
    {
        m_watched.append(QPointer<QObject>(object));
        return int(m_watched.size()) - 1;
    }
    Q_INVOKABLE bool alive(int watched) const { return !m_watched.value(watched).isNull(); }

    Q_INVOKABLE bool hasGuiData(zel::Parameter *parameter) const
    {
        return parameter->getOrCreateComponent(zel::Parameter::CID_Gui, false) != nullptr;
    }

    // The dialogs of QML type `type` that live under `window` (dialogs are made on the window
    // of the item that opens them).
    Q_INVOKABLE QList<QObject *> dialogs(QObject *window, const QString &type) const
    {
        QList<QObject *> result;
        if (!window)
            return result;
        const QString prefix = type + QLatin1Char('_');
        for (QObject *child : window->findChildren<QObject *>()) {
            const QString name = QString::fromLatin1(child->metaObject()->className());
            if (name == type || name.startsWith(prefix))
                result.append(child);
        }
        return result;
    }

    // The lines logged from now on, each as "<level>: <text>", in front of the handler in
    // place; they still reach it.
    Q_INVOKABLE void recordMessages()
    {
        s_recorded.clear();
        const QtMessageHandler current = qInstallMessageHandler(recordMessage);
        if (current != recordMessage)
            s_previous = current;
    }
    Q_INVOKABLE QStringList recordedMessages() const { return s_recorded; }

    // Everything made here goes; the project's colours are the defaults again.
    Q_INVOKABLE void clear()
    {
        const QList<QPointer<QObject>> objects(m_objects.cbegin(), m_objects.cend());
        m_objects.clear();
        for (const QPointer<QObject> &object : objects)
            delete object.data();
        for (const auto &[name, value] : Project::defaultColors())
            project->colors()->insert(name, value);
        zel::TimeBase::resetTestClock();
    }

private:
    static void recordMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
    {
        static const char *const levels[] = { "debug", "warning", "critical", "fatal", "info" };
        s_recorded.append(QString::fromLatin1(levels[type]) + QStringLiteral(": ") + message);
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList s_recorded;
    static inline QtMessageHandler s_previous = nullptr;
    QList<QPointer<QObject>> m_objects;
    QList<QPointer<QObject>> m_watched;
};

class TileViewSetup : public QObject
{
    Q_OBJECT

public:
    TileViewSetup()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setUpProcess();
    }

public slots:
    void applicationAvailable()
    {
        configureStyle(*qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        StartupSingletons s = ztest::prepareEngineAsTheProgram(*engine);
        ztest::useMemoryLoginProviders(s.accountManager);
        m_fixture.context = s.context;
        m_fixture.project = s.project;
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

private:
    QTemporaryDir m_home;
    TileViewFixture m_fixture;
};
