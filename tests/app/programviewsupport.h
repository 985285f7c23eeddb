#pragma once

// The fixture of the program views' QML tests: the engine of the Quick Test runner prepared by
// the main program's own start-up steps, a temporary home, roles switched by logging in through
// an in-memory login provider, programs that stay running on a long WAIT, CALL statements,
// trigger action programs, every log line recorded, and a real drag from one item to another.

#include "accountstestsupport.h"
#include "dragwatch.h"
#include "infolinerecorder.h"
#include "shellenginesupport.h"
#include "temporaryhome.h"

#include "app/core/accounts/accountmanager.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/trigger.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/timebase.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace ztest {

class ProgramViewSeams : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString dataDir READ dataDir CONSTANT)

public:
    ProgramViewSeams(const StartupSingletons &singletons, const QString &home)
        : m_singletons(singletons)
        , m_home(home)
    {
        auto *accounts = m_singletons.accountManager;
        m_provider = new InstantLoginProvider(nullptr, accounts);
        m_provider->setObjectName(QStringLiteral("programs"));
        // Rights in the provider's order: grant, hardware configuration, manual control, edit
        // programs, edit dashboard, edit user profile.
        m_provider->putRole(QStringLiteral("admin"), true);
        m_provider->putRole(QStringLiteral("programmer"), false);
        m_provider->roles[QStringLiteral("programmer")].rights[3] = true;
        m_provider->putRole(QStringLiteral("guest"), false);
        m_provider->putUser(QStringLiteral("ada"), QStringLiteral("pw"), QStringLiteral("admin"));
        m_provider->putUser(QStringLiteral("pat"), QStringLiteral("pw"),
                            QStringLiteral("programmer"));
        m_provider->putUser(QStringLiteral("gus"), QStringLiteral("pw"), QStringLiteral("guest"));
        accounts->loginProviders()->clear();
        accounts->loginProviders()->append(m_provider);
    }

    ~ProgramViewSeams() override { zel::TimeBase::resetTestClock(); }

    QString home() const { return m_home; }
    QString dataDir() const { return QStringLiteral(ZEL_TEST_DATA_DIR); }

    // Logs in the user of `role` ("admin": every right; "programmer": edit programs only;
    // "guest": none); true once the active role is that role.
    Q_INVOKABLE bool loginAs(const QString &role)
    {
        static const QHash<QString, QString> users = { { "admin", "ada" },
                                                       { "programmer", "pat" },
                                                       { "guest", "gus" } };
        AccountManager *accounts = m_singletons.accountManager;
        accounts->logout();
        accounts->login(m_provider, users.value(role), QStringLiteral("pw"), QJSValue(),
                        QJSValue());
        return QTest::qWaitFor([&] { return accounts->activeRole()->name() == role; }, 10000);
    }

    // A statement of `command` at the end of `program`'s root sequence, recorded in its history.
    Q_INVOKABLE zel::Statement *addStatement(zel::Program *program, const QString &command,
                                             const QVariantMap &parameters)
    {
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(command);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            statement->setParameter(it.key(), it.value());
        program->sequence()->append(statement);
        return statement;
    }

    // A program that, once started, waits an hour: long enough to stay running for any test.
    Q_INVOKABLE zel::Program *waitingProgram(const QString &name, bool concurrent)
    {
        zel::Program *program = m_singletons.processManager->newProgram();
        program->setName(name);
        program->setConcurrent(concurrent);
        // The watchdog would take a slow machine's first compile for a hang.
        program->setTimeout(60000);
        addStatement(program, QStringLiteral("WAIT"), { { QStringLiteral("expr"), 3600 } });
        return program;
    }

    // The "program" parameter of every CALL in the root sequence of `program`, in order.
    Q_INVOKABLE QStringList callTargets(zel::Program *program) const
    {
        QStringList targets;
        for (int i = 0; i < program->sequence()->size(); ++i) {
            auto *statement = qobject_cast<zel::Statement *>(program->sequence()->get(i));
            if (statement && statement->command() == QLatin1String("CALL"))
                targets.append(statement->parameter(QStringLiteral("program")).toString());
        }
        return targets;
    }

    // A new trigger of the process manager; its action program is `trigger.action`.
    Q_INVOKABLE zel::Trigger *addTrigger(const QString &name)
    {
        zel::ProcessManager *manager = m_singletons.processManager;
        auto *trigger = new zel::Trigger(manager, manager);
        trigger->setName(name);
        manager->triggers()->append(trigger);
        return trigger;
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_home + QLatin1Char('/') + name; }

    // A fresh empty folder under the home folder.
    Q_INVOKABLE QString newFolder(const QString &name) const
    {
        QDir dir(path(name));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
        return dir.path();
    }

    Q_INVOKABLE bool writeFile(const QString &path, const QByteArray &data) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }
    // The file's text (UTF-8); empty when it cannot be read.
    Q_INVOKABLE QString readText(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE bool exists(const QString &path) const { return QFile::exists(path); }

    // The time base's test clock, standing at `seconds` since the epoch.
    Q_INVOKABLE void setClock(double seconds)
    {
        zel::TimeBase::setTestClock([seconds] { return seconds; });
    }
    Q_INVOKABLE void resetClock() { zel::TimeBase::resetTestClock(); }
    Q_INVOKABLE QStringList files(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // The UTF-8 bytes of `text`, one number each.
    Q_INVOKABLE QVariantList utf8(const QString &text) const
    {
        QVariantList bytes;
        for (const char c : text.toUtf8())
            bytes.append(int(static_cast<unsigned char>(c)));
        return bytes;
    }

    // The dialogs open on the window of `item`.
    Q_INVOKABLE QList<QObject *> openDialogs(QQuickItem *item) const
    {
        QList<QObject *> dialogs;
        if (!item || !item->window())
            return dialogs;
        const QList<QObject *> objects = item->window()->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickDialog") && object->property("opened").toBool())
                dialogs.append(object);
        }
        return dialogs;
    }

    Q_INVOKABLE void recordLines() { LogLineRecorder::start(); }
    Q_INVOKABLE QStringList lines() const { return LogLineRecorder::lines(); }
    void stopRecording() { LogLineRecorder::stop(); }

    // Presses on the centre of `source`, moves past the drag threshold and, inside the
    // platform's drag loop that the move starts, moves onto the centre of `target` and releases
    // there. False when no drag started.
    Q_INVOKABLE bool dragAndDrop(QQuickItem *source, QQuickItem *target)
    {
        if (!source || !target || !source->window())
            return false;
        QQuickWindow *window = source->window();
        const QPoint from = source->mapToScene(QPointF(source->width() / 2, source->height() / 2))
                                    .toPoint();
        const QPoint to = target->mapToScene(QPointF(target->width() / 2, target->height() / 2))
                                  .toPoint();
        // The platform drag is a child of the item that starts it.
        WhenDragStarts drop(source, [window, to] {
            QTest::mouseMove(window, to);
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        });
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        const int threshold = QGuiApplication::styleHints()->startDragDistance();
        QTest::mouseMove(window, from + QPoint(0, threshold + 2));
        const bool started = drop.started();
        if (!started)
            QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, threshold + 2));
        return started;
    }

private:
    StartupSingletons m_singletons;
    QString m_home;
    InstantLoginProvider *m_provider = nullptr;
};

// The set-up object of the Quick Test main: the temporary home, the engine as the program
// prepares it, and `seams` in its root context.
class ProgramViewSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        useTemporaryHome(m_home.path());
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        StartupSingletons singletons = prepareEngineAsTheProgram(*engine);
        m_seams = std::make_unique<ProgramViewSeams>(singletons, m_home.path());
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), m_seams.get());
    }

    void cleanupTestCase()
    {
        if (m_seams)
            m_seams->stopRecording();
        zel::TimeBase::resetTestClock();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<ProgramViewSeams> m_seams;
};

} // namespace ztest
