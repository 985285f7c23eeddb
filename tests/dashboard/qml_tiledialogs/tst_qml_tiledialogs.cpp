#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"

#include "app/main/startup.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// What the QML cases need beyond the singletons: statements in a program.
class TestSeams : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void addEval(zel::Program *program, const QString &script)
    {
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"), script);
        program->sequence()->append(statement);
    }
};

// The process as the main program sets it up, with HOME and the configuration folders in a
// temporary folder.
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
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    QTemporaryDir m_home;
    TestSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_tiledialogs, Setup)

#include "tst_qml_tiledialogs.moc"
