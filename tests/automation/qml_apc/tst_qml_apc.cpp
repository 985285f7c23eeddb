/*
 * Lets QML tests start programs that wait for an answer from the user interface and then look up
 * how each run ended. Setup publishes a Fixture to QML as "fixture" once the engine exists; ask()
 * starts a program, and its stopped signal files the outcome under the program's name for
 * resultOf().
 */
#include "../eventtestsupport.h"

#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// Starts programs that ask the user interface through an asynchronous procedure call and
// keeps how they ended.
class Fixture : public QObject
{
    Q_OBJECT

public:
    Fixture(zel::ProcessManager *manager, QObject *parent)
        : QObject(parent)
        , m_manager(manager)
    {
    }

    Q_INVOKABLE zel::Program *ask(const QString &name, const QJsonObject &arguments)
    {
        // A name is set up once. A later call with the same name restarts that program with its
        // first script, so new `arguments` have no effect, and the old result stays until the run
        // stops.
        zel::Program *p = m_manager->getProgram(name);
        if (!p) {
            p = m_manager->newProgram();
            p->setName(name);
            p->setConcurrent(true);
            const QString json
                = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
            // Compact JSON is also a valid script literal, so {"a":1} becomes
            // createAsyncProcedureCallEvent({"a":1}). The results are fetched before the event is
            // destroyed, because the call needs `e`.
            programtest::Programs::addEval(
                p,
                QStringLiteral("var e = Thread.createAsyncProcedureCallEvent(%1);"
                               "Thread.waitForMultipleEvents([e]);"
                               "var r = Thread.asyncProcedureCallResults(e);"
                               "Thread.destroyEvent(e);"
                               "return r")
                    .arg(json));
            connect(p, &zel::Program::stopped, this, [this, name](const zel::ProgramResult &r) {
                // A run that ends with an exception stores that text in place of a result.
                m_results.insert(name, r.exception.isEmpty() ? r.result : r.exception);
            });
        }
        eventtest::start(p);
        return p;
    }

    // Gives an invalid QVariant, undefined in QML, until a run of that name has stopped.
    Q_INVOKABLE QVariant resultOf(const QString &name) const { return m_results.value(name); }
    Q_INVOKABLE void stop(zel::Program *program, const QString &reason) { program->stop(reason); }

private:
    zel::ProcessManager *m_manager;
    QVariantMap m_results;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by its name and signature and calls it before the test's QML
    // is loaded, so "fixture" is there in time.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlComponent importer(engine);
        // Importing the module comes first because the singleton lookup below depends on it; the
        // object created is thrown away.
        importer.setData("import QtQml\nimport zel.automation\nQtObject {}", QUrl());
        if (!importer.isReady())
            qFatal("%s", qPrintable(importer.errorString()));
        delete importer.create();
        auto *manager = zel::QmlSingletonStack::get(engine)->instance<zel::ProcessManager>(
            "zel.automation", "Programs");
        // A context property does not take ownership, so the engine is made the parent and deletes
        // the fixture.
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new Fixture(manager, engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_apc, Setup)

#include "tst_qml_apc.moc"
