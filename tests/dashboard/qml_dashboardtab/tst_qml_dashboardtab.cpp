#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"

#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/objectlistmodel.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>

// What the QML cases need beyond the singletons: project archives written and read entry by
// entry in a temporary folder, and programs that run one script statement.
class TestSeams : public QObject
{
    Q_OBJECT
    // The end of the last program started: the JSON text it returned, "exception: " and the
    // text it ended with, or "<running>".
    Q_PROPERTY(QString programResult READ programResult NOTIFY programResultChanged)

public:
    zel::ProcessManager *programs = nullptr;
    QString folder;

    Q_INVOKABLE QString path(const QString &name) const { return folder + u'/' + name; }

    // An archive holding `entries` (entry name to text, or to an array of byte values).
    Q_INVOKABLE bool writeProject(const QString &path, const QVariantMap &entries) const
    {
        Zip zip;
        if (!zip.open(path, Zip::WRITE))
            return false;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            QByteArray bytes;
            if (it.value().typeId() == QMetaType::QString) {
                bytes = it.value().toString().toUtf8();
            } else {
                for (const QVariant &byte : it.value().toList())
                    bytes.append(char(byte.toInt()));
            }
            zip.write(it.key(), bytes);
        }
        return zip.close();
    }

    // The entry as UTF-8 text, or "<absent>".
    Q_INVOKABLE QString readEntry(const QString &path, const QString &name) const
    {
        Zip zip;
        if (!zip.open(path, Zip::READ))
            return QStringLiteral("<no archive>");
        return zip.entryNames().contains(name) ? QString::fromUtf8(zip.read(name))
                                               : QStringLiteral("<absent>");
    }

    // The entry's bytes in hexadecimal, or "<absent>".
    Q_INVOKABLE QString readEntryHex(const QString &path, const QString &name) const
    {
        Zip zip;
        if (!zip.open(path, Zip::READ))
            return QStringLiteral("<no archive>");
        const QByteArray bytes = zip.read(name);
        return zip.entryNames().contains(name) ? QString::fromLatin1(bytes.toHex())
                                               : QStringLiteral("<absent>");
    }

    // A program named `name` whose one statement runs `script`, started with `environment`.
    Q_INVOKABLE zel::Program *startProgram(const QString &name, const QString &script,
                                           const QVariantMap &environment)
    {
        zel::Program *program = programs->newProgram();
        program->setName(name);
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"), script);
        program->sequence()->append(statement);
        setProgramResult(QStringLiteral("<running>"));
        connect(program, &zel::Program::stopped, this, [this](const zel::ProgramResult &result) {
            setProgramResult(result.exception.isEmpty()
                                     ? result.result.toString()
                                     : QStringLiteral("exception: ") + result.exception);
        });
        program->start(0, environment);
        return program;
    }

    // A program whose statement of `command` holds "dashboard" = `dashboard`.
    Q_INVOKABLE zel::Program *addNamingProgram(const QString &command, const QString &dashboard)
    {
        zel::Program *program = programs->newProgram();
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(command);
        statement->setParameter(QStringLiteral("dashboard"), dashboard);
        program->sequence()->append(statement);
        return program;
    }

    Q_INVOKABLE QString statementParameter(zel::Program *program, const QString &key) const
    {
        auto *statement = qobject_cast<zel::Statement *>(program->sequence()->get(0));
        return statement ? statement->parameter(key).toString() : QString();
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

    Q_INVOKABLE void clearPrograms() { programs->programs()->clear(); }

    QString programResult() const { return m_programResult; }

signals:
    void programResultChanged();

private:
    void setProgramResult(const QString &result)
    {
        m_programResult = result;
        emit programResultChanged();
    }

    QString m_programResult;
};

// The process as the main program sets it up, with HOME and the configuration folders in a
// temporary folder; the account manager knows one memory login provider, on whose active role
// the cases grant rights.
class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
    {
        ztest::useTemporaryHome(m_home.path());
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
        m_seams.programs = s.processManager;
        m_seams.folder = m_home.path();
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    QTemporaryDir m_home;
    TestSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_dashboardtab, Setup)

#include "tst_qml_dashboardtab.moc"
