/*
 * Runs small programs on the process manager of a QML engine and checks what scripts can do
 * through `$accountManager`: read the active user and role, write audit entries and wait for a
 * signature. Fixture builds the engine, records each request a run makes and answers it on a later
 * pass of the event loop; its run() starts a program and waits for its stopped signal. Tests set
 * `answer` or `answering` before the run, since the handler reads them while the run waits. Audit
 * entries are read back from the fixture's recording provider `audit`, and in one test from an
 * SQLite file too.
 */
#include "../accountstestsupport.h"
#include "../dbauditlogsupport.h"
#include "../dbpersistencesupport.h"
#include "../steppedmonotonicclock.h"

#include "app/core/accounts/dbauditlogprovider.h"
#include "app/core/settings/config.h"
#include "zel/automation/asyncprocedurecall.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/trigger.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include <memory>

using zel::AsyncProcedureCall;
using zel::Program;
using zel::ProgramResult;

namespace {

// The account singletons and the process manager of one QML engine, as the main program has
// them, with the users of AccountEngine::addProvider and a handler for the runs' requests that
// answers on the next pass of the event loop with `answer` (none when undefined).
struct Fixture : ztest::AccountEngine
{
    Fixture()
    {
        // Creating an object that imports zel.automation makes the engine load that module. The
        // object itself is of no further use and goes at once.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.automation\nQtObject {}", QUrl());
        delete importer.create();
        manager = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
        provider = addProvider(QStringLiteral("Local"));
        // The manager is also the context object, so the connection ends with it. The handler
        // captures `this`, so a Fixture has to stay where it was made.
        QObject::connect(manager, &zel::ProcessManager::runAsyncProcedureCall, manager,
                         [this](AsyncProcedureCall *call) {
                             calls.append(call);
                             // Copied while the call exists: it is gone by the time a test looks
                             // at the arguments.
                             arguments.append(call->arguments());
                             if (!answering)
                                 return;
                             // With `call` as its context the timer is dropped when the call is
                             // deleted first, for instance by a stopped run, so the lambda never
                             // touches a dead call.
                             QTimer::singleShot(0, call, [this, call] {
                                 if (!answer.isUndefined())
                                     call->setResult(answer);
                                 // Sent with or without a result, as this is what ends the
                                 // waiting. A cancelled signature is a call that finishes with no
                                 // result set.
                                 emit call->finished();
                             });
                         });
    }

    void loginAlice()
    {
        // The user is active as soon as login() returns, so no event loop is needed here. A failed
        // comparison leaves only this helper, not the test that called it.
        accounts->login(provider, QStringLiteral("alice"), QStringLiteral("secret"), QJSValue(),
                        QJSValue());
        QCOMPARE(accounts->activeUser()->name(), QStringLiteral("alice"));
    }

    // A new program with a single statement `command`, whose parameter `key` is `text`. The
    // counter goes up before it is used, so the first program of a fixture is P1, the name the
    // expected audit texts contain.
    Program *program(const QString &command, const QString &key, const QString &text)
    {
        Program *p = manager->newProgram();
        p->setName(QStringLiteral("P%1").arg(++programs));
        auto *statement = new zel::Statement(p->sequence(), p->history());
        statement->setCommand(command);
        statement->setParameter(key, text);
        p->sequence()->append(statement);
        return p;
    }
    // EVAL runs the text as a function body: its `return` value becomes the result of the run.
    Program *script(const QString &text)
    {
        return program(QStringLiteral("EVAL"), QStringLiteral("script"), text);
    }

    // How the run of `p` ended.
    static ProgramResult run(Program *p)
    {
        // wait() sees only signals that come after it is called, so this relies on the run
        // stopping from the event loop and not within start().
        QSignalSpy stopped(p, &Program::stopped);
        p->start(0, {}, {});
        // The marker goes into the exception field, so a test that expects an empty exception
        // fails with a readable text when nothing stops within ten seconds.
        if (!stopped.wait(10000))
            return { QStringLiteral("<no stop>"), {} };
        return stopped.first().first().value<ProgramResult>();
    }

    zel::ProcessManager *manager = nullptr;
    ztest::InstantLoginProvider *provider = nullptr;
    // Guarded pointers: an entry turns null when its call is deleted, which is how the tests see
    // that a request is gone. The list itself keeps its length and so counts the requests.
    QList<QPointer<AsyncProcedureCall>> calls;
    QList<QJsonValue> arguments;
    // When false, a request is recorded but never finished, and the run waits until it is stopped.
    bool answering = true;
    // Read when the timer fires, not when the request arrives. Undefined means finishing without a
    // result.
    QJsonValue answer = QJsonValue::Undefined;
    int programs = 0;
};

// QJsonObject keeps its keys sorted, so user and role come out as {"role":"admin","user":"root"}
// whatever order they were given in. The text from JSON.stringify has to have the same key order
// to compare equal.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The script face of the account manager: `$accountManager` in every engine made while the
// manager lives, the active names, audit events from a running program into the SQLite audit
// log, and the signature a program waits for.
class tst_ScriptAccount : public QObject
{
    Q_OBJECT

private slots:
    // The result travels as an argument of the stopped signal, and QSignalSpy stores arguments as
    // variants, so the type has to be known to the meta-type system before the first run.
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void namesFollowTheLogin();
    void auditEventOfARunReachesTheSqliteLog();
    void requestUserCredentials_data();
    void requestUserCredentials();
    void eachRequestIsGoneBeforeItReturns();
    void runStoppedWhileWaiting();
    void noRequestWithoutARun();
    void configAccountsAsksForNoSignature();
    void auditRefusedOutsideAProgram_data();
    void auditRefusedOutsideAProgram();
    void auditOncePerSecondPerProgram();
    void managerGone();
};

void tst_ScriptAccount::namesFollowTheLogin()
{
    // One engine is used before, during and after the login, which shows that the names are looked
    // up at each access and not copied when the engine is made. With nobody logged in both are
    // empty, leaving just the "/".
    Fixture f;
    zel::ScriptEngine engine(f.manager->context(), nullptr, nullptr);
    QCOMPARE(engine.evalValue("$accountManager.user + '/' + $accountManager.role"), "/");
    f.loginAlice();
    QCOMPARE(engine.evalValue("$accountManager.user + '/' + $accountManager.role"),
             "alice/operator");
    f.accounts->logout();
    QCOMPARE(engine.evalValue("$accountManager.user + '/' + $accountManager.role"), "/");
}

void tst_ScriptAccount::auditEventOfARunReachesTheSqliteLog()
{
    // Declared before the fixture, so it is destroyed after it and still covers what is logged
    // while the fixture is torn down.
    ztest::SwallowLog quiet(ztest::ConnectionLines);
    Fixture f;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ztest::MutableSystemId systemId;
    systemId.id = QStringLiteral("bench-7");
    auto *db = new DbAuditLogProvider(nullptr, &systemId, nullptr);
    db->db()->setType(QStringLiteral("QSQLITE"));
    db->db()->setDatabase(dir.filePath(QStringLiteral("audit.sqlite")));
    // An expected message has to be announced before the call that logs it. The test also fails if
    // the message never comes.
    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    db->createTables();
    f.accounts->auditLogProviders()->append(db);
    f.loginAlice();

    // The parameter is an expression, not plain text: the sum and the two kinds of quotes show
    // that it is evaluated, giving "Batch 7 signed".
    Program *p = f.program(QStringLiteral("AUDIT_EVENT"), QStringLiteral("expr"),
                           QStringLiteral("'Batch ' + (6 + 1) + \" signed\""));
    QTest::ignoreMessage(QtInfoMsg, "[audit] program P1: Batch 7 signed");
    const ProgramResult result = Fixture::run(p);
    QCOMPARE(result.exception, QString());

    // Every provider has it under the program's name: the recording one at once, the database
    // once written.
    QCOMPARE(f.audit->descriptions().last(), QStringLiteral("program P1: Batch 7 signed"));
    QCOMPARE(f.audit->entries.last().userName, QStringLiteral("alice"));
    // The database provider writes later than the call, so the row can be read back only once
    // nothing is pending.
    QTRY_COMPARE_WITH_TIMEOUT(db->pendingCount(), 0, 30000);
    zel::LogRows rows;
    // The provider was added before alice logged in, so the log may hold more than this event;
    // only the newest row is asked for. Its columns 2, 3 and 4 are the system's id, the user and
    // the description.
    ZTEST_ROWS(db->browseLast(1), rows);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][2].toString(), QStringLiteral("bench-7"));
    QCOMPARE(rows[0][3].toString(), QStringLiteral("alice"));
    QCOMPARE(rows[0][4].toString(), QStringLiteral("program P1: Batch 7 signed"));
}

void tst_ScriptAccount::requestUserCredentials_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QJsonObject>("expectedArguments");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonObject signer { { "user", "root" }, { "role", "admin" } };
    const QJsonObject plain { { "@type", "RequestUserCredentials" } };
    // What the handler should receive in the first row: the script passes '@type' as 'popup', but
    // the request's own type takes its place, while title and batch go through unchanged.
    QJsonObject titled = plain;
    titled.insert("title", "Release batch 7");
    titled.insert("batch", 7);

    QTest::newRow("signed; the script's type replaced, other keys kept")
        << "requestUserCredentials({'@type': 'popup', title: 'Release batch 7', batch: 7})"
        << QJsonValue(signer) << titled << signer;
    QTest::newRow("no arguments") << "requestUserCredentials()" << QJsonValue(signer) << plain
                                  << signer;
    // The handler sets no result for an undefined answer, and the script then gets an empty
    // object, never undefined. Scripts can read `.user` from it without an exception.
    QTest::newRow("cancelled") << "requestUserCredentials({})" << QJsonValue(QJsonValue::Undefined)
                               << plain << QJsonObject();
    // An answer that is not an object counts as no signature, just like a cancelled one. The next
    // row shows the same for an array, even one that holds a valid signer.
    QTest::newRow("text result") << "requestUserCredentials({})" << QJsonValue("root") << plain
                                 << QJsonObject();
    QTest::newRow("array result") << "requestUserCredentials({})"
                                  << QJsonValue(QJsonArray { signer }) << plain << QJsonObject();
    // Arguments that are no object are dropped, but the request is still made, with its type as
    // the only key.
    QTest::newRow("arguments a number")
        << "requestUserCredentials(5)" << QJsonValue(signer) << plain << signer;
    QTest::newRow("arguments a text")
        << "requestUserCredentials('title')" << QJsonValue(signer) << plain << signer;
    // An array is an object to the engine; its indices reach the handler, which reads only
    // "title".
    QJsonObject indexed = plain;
    indexed.insert("0", "title");
    QTest::newRow("arguments an array")
        << "requestUserCredentials(['title'])" << QJsonValue(signer) << indexed << signer;
}

void tst_ScriptAccount::requestUserCredentials()
{
    QFETCH(QString, call);
    QFETCH(QJsonValue, answer);
    QFETCH(QJsonObject, expectedArguments);
    QFETCH(QJsonObject, expected);
    Fixture f;
    // Has to be set before the run, as the handler looks at it while the script waits.
    f.answer = answer;
    // `call` is pasted in behind `$accountManager.`, and the signer comes back as text, so one
    // comparison covers all its keys, including the empty object "{}".
    Program *p = f.script(QStringLiteral("return JSON.stringify($accountManager.%1)").arg(call));
    const ProgramResult result = Fixture::run(p);
    QCOMPARE(result.exception, QString());
    QCOMPARE(f.calls.size(), 1);
    QCOMPARE(f.arguments.first(), QJsonValue(expectedArguments));
    QCOMPARE(result.result.toString(), json(expected));
    // Signing checks nothing itself and logs nobody in.
    QCOMPARE(f.accounts->activeUser()->name(), QString());
    QVERIFY(f.audit->entries.isEmpty());
}

void tst_ScriptAccount::eachRequestIsGoneBeforeItReturns()
{
    Fixture f;
    f.answer = QJsonObject { { "user", "alice" }, { "role", "operator" } };
    bool firstGone = false;
    // Connected after the fixture's handler and therefore run after it in the same emission, when
    // `calls` already holds the new call. For the first request both are the same object and
    // nothing is checked; at the second the first entry has to be null already.
    QObject::connect(f.manager, &zel::ProcessManager::runAsyncProcedureCall, f.manager,
                     [&](AsyncProcedureCall *call) {
                         if (call != f.calls.first())
                             firstGone = f.calls.first().isNull();
                     });
    // `a` is read only after the second request, so an answer has to outlive the call that brought
    // it: "alice" from the first and "operator" from the second give "aliceoperator".
    Program *p = f.script("var a = $accountManager.requestUserCredentials({title: 'one'});"
                          "var b = $accountManager.requestUserCredentials({title: 'two'});"
                          "return a.user + b.role");
    const ProgramResult result = Fixture::run(p);
    QCOMPARE(result.exception, QString());
    QCOMPARE(result.result.toString(), QStringLiteral("aliceoperator"));
    QCOMPARE(f.calls.size(), 2);
    QVERIFY(firstGone);
    // The last request is gone too once the run has ended.
    QVERIFY(f.calls.last().isNull());
}

void tst_ScriptAccount::runStoppedWhileWaiting()
{
    Fixture f;
    // Leaves the request open, so the run can end only by stop().
    f.answering = false;
    // The second call would leave an audit entry if the script went on after the stop. Nobody logs
    // in during this test, so the list has to stay completely empty.
    Program *p = f.script("$accountManager.requestUserCredentials({});"
                          "$accountManager.logEvent('went on');");
    // Fixture::run() would block until the program stops, so the run is started by hand to act on
    // it while it waits.
    QSignalSpy stopped(p, &Program::stopped);
    p->start(0, {}, {});
    QTRY_COMPARE(f.calls.size(), 1);
    // Waiting takes no time-out and lets the event loop run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(p->running());
    QVERIFY(f.calls.first());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Stopped: closed"));
    p->stop(QStringLiteral("closed"));
    // Compared without waiting: the stopped signal comes, and the open call is deleted, before
    // stop() returns.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QStringLiteral("closed"));
    QVERIFY(f.calls.first().isNull());
    QVERIFY(f.audit->entries.isEmpty());
}

void tst_ScriptAccount::noRequestWithoutARun()
{
    Fixture f;
    // The context's kind of engine serves no program run.
    zel::ScriptEngine engine(f.manager->context(), nullptr, nullptr);
    // Returns at once with an empty object instead of waiting for an answer, and the handler never
    // hears of a request.
    QCOMPARE(engine.evalValue("JSON.stringify($accountManager.requestUserCredentials({title: "
                              "'x'}))"),
             "{}");
    QVERIFY(f.calls.isEmpty());
}

void tst_ScriptAccount::configAccountsAsksForNoSignature()
{
    Fixture f;
    // Called to bring the Config singleton into being for `$config`; the returned pointer is not
    // needed.
    f.stack->instance<Config>("app.core", "Config");
    f.loginAlice();
    // Even inside a run it asks for no signature; its audit events are the same entries.
    Program *p = f.script("$config.accounts.logEvent('via config');"
                          "return $config.accounts.user + '/' + $config.role + "
                          "JSON.stringify($config.accounts.requestUserCredentials({title: 'x'}))");
    const ProgramResult result = Fixture::run(p);
    QCOMPARE(result.exception, QString());
    // Read from the left: `alice` from $config.accounts.user, `operator` from $config.role, and
    // `{}` from the signature that was not asked for.
    QCOMPARE(result.result.toString(), QStringLiteral("alice/operator{}"));
    QVERIFY(f.calls.isEmpty());
    QCOMPARE(f.audit->descriptions().last(), QStringLiteral("program P1: via config"));
    QCOMPARE(f.audit->entries.last().userName, QStringLiteral("alice"));
}

void tst_ScriptAccount::auditRefusedOutsideAProgram_data()
{
    // `where` picks the way the expression is evaluated, `call` is the attempt to log, and
    // `origin` is the wording the warning has to use for that place.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("origin");
    // The text imitates the account manager's own line for a login. Written as it stands, it could
    // be taken for a real one in the log.
    const QString forged = "$accountManager.logEvent('[accountmanager] Login OK. User: intruder, "
                           "Role: admin')";
    QTest::newRow("binding of a parameter") << "binding" << forged << "the binding of Flow";
    QTest::newRow("binding through $config") << "binding"
                                             << "$config.accounts.logEvent('x')"
                                             << "the binding of Flow";
    QTest::newRow("trigger condition") << "trigger" << forged << "the condition of trigger T";
    QTest::newRow("binding a program set") << "program binding" << forged << "the binding of Flow";
    QTest::newRow("typed-in expression")
        << "context" << forged << "an expression outside a program";
}

void tst_ScriptAccount::auditRefusedOutsideAProgram()
{
    QFETCH(QString, where);
    QFETCH(QString, call);
    QFETCH(QString, origin);
    Fixture f;
    f.stack->instance<Config>("app.core", "Config");
    zel::Context *context = f.manager->context();
    zel::Parameter flow(context);
    flow.setName(QStringLiteral("Flow"));
    // Starts at 1, so a later 2 can only come from the expression.
    flow.setValueInternal(1, zel::now());
    // The comma operator makes the call first and then yields 2. Seeing 2 therefore proves that
    // the call was made and that its refusal threw no exception into the script.
    const QString expression = QStringLiteral("(%1, 2)").arg(call);

    // Refused with the origin and the text in the warning, and never audited.
    ztest::SwallowLog refused(QStringLiteral("^\\[accountmanager\\] Audit entry from %1 refused: ")
                                  .arg(QRegularExpression::escape(origin)));
    // Keeps the binding or trigger until the end of the test. Declared after `flow` and the
    // fixture, it is destroyed before both, so neither goes while the expression can still use it.
    std::unique_ptr<QObject> owner;
    if (where == "binding") {
        auto *binding = new zel::Binding(nullptr, context->scriptEngine(), &flow, 0);
        owner.reset(binding);
        binding->setTarget(zel::Binding::Value);
        binding->setExpression(expression);
        // The binding is evaluated at some later pass of the event loop, so the value is polled.
        QTRY_COMPARE(flow.value().toInt(), 2);
    } else if (where == "trigger") {
        auto *trigger = new zel::Trigger(nullptr, f.manager);
        owner.reset(trigger);
        trigger->setName(QStringLiteral("T"));
        trigger->setExpression(expression);
        QTRY_COMPARE(trigger->value().toInt(), 2);
    } else if (where == "program binding") {
        // A running program sets the binding and waits for its value, yet the entry is refused as
        // the binding's: what counts is where the call is evaluated, not who set it up.
        Program *p = f.script(QStringLiteral("Automation.bind(Flow, () => %1, 10);"
                                             "return Automation.waitUntil(() => ValueOf(Flow) == 2,"
                                             " 10)")
                                  .arg(expression));
        const ProgramResult result = Fixture::run(p);
        QCOMPARE(result.exception, QString());
        QCOMPARE(result.result.toBool(), true);
    } else {
        zel::ScriptEngine engine(context, nullptr, nullptr);
        QCOMPARE(engine.evalValue(expression).toInt(), 2);
    }
    // At least one warning, not exactly one, as an expression may be evaluated more than once.
    QVERIFY(refused.swallowed() > 0);
    QVERIFY(f.audit->entries.isEmpty());
}

void tst_ScriptAccount::auditOncePerSecondPerProgram()
{
    Fixture f;
    // Time is moved by pass(), so the limit can be tested to the millisecond without sleeping.
    ztest::SteppedMonotonicClock clock;
    // Both start with an empty script; each run below puts in its own text. Keeping the same two
    // programs is what lets the limit carry over from one run to the next.
    Program *batch = f.script(QString());
    batch->setName("Batch");
    Program *dosing = f.script(QString());
    dosing->setName("Dosing");
    auto run = [](Program *p, const QString &text) {
        p->sequence()->visit([&text](zel::Statement *s) { s->setParameter("script", text); });
        QCOMPARE(Fixture::run(p).exception, QString());
    };

    // A program writing in a loop: its first call only; another program has its own second.
    run(batch, "for (var i = 1; i <= 5; ++i) $accountManager.logEvent('step ' + i);");
    run(dosing, "$accountManager.logEvent('dosed');");
    QCOMPARE(f.audit->descriptions(),
             QStringList({ "program Batch: step 1", "program Dosing: dosed" }));
    // Just inside the second that began with "step 1": "too soon" is dropped although it comes
    // from a new run.
    clock.pass(0.999);
    run(batch, "$accountManager.logEvent('too soon');");
    QCOMPARE(f.audit->descriptions().size(), 2);

    // A second after its last entry the next one is written, with the number dropped meanwhile.
    clock.pass(0.001);
    // 0.999 and 0.001 make a full second, so "done" is written. The 5 it reports are steps 2 to 5
    // and "too soon". "again" falls into the second that "done" has just begun and is dropped.
    run(batch, "$accountManager.logEvent('done'); $accountManager.logEvent('again');");
    QCOMPARE(f.audit->descriptions().last(),
             QStringLiteral("program Batch (5 earlier entries not written): done"));
    clock.pass(1.5);
    // Only "again" was dropped since "done", so the count starts afresh after each written entry,
    // and for 1 the wording is singular.
    run(batch, "$accountManager.logEvent('closed');");
    QCOMPARE(f.audit->descriptions().last(),
             QStringLiteral("program Batch (1 earlier entry not written): closed"));
    clock.pass(1.0);
    run(batch, "$accountManager.logEvent('idle');");
    QCOMPARE(f.audit->descriptions().last(), QStringLiteral("program Batch: idle"));
    // The entries are step 1, dosed, done, closed and idle.
    QCOMPARE(f.audit->descriptions().size(), 5);
}

void tst_ScriptAccount::managerGone()
{
    Fixture f;
    f.loginAlice();
    // A second manager beside the fixture's, with its own user and providers. It can be deleted in
    // the middle of a run while the first one lives on.
    auto *manager = new AccountManager(nullptr, f.accounts->historyManager(), nullptr);
    auto *provider = new ztest::InstantLoginProvider(nullptr, manager);
    provider->putRole(QStringLiteral("operator"), false);
    provider->putUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("operator"));
    manager->loginProviders()->append(provider);
    manager->login(provider, QStringLiteral("bob"), QStringLiteral("pw"), QJSValue(), QJSValue());

    // Engines made now take the newer manager's value (extensions run in the order they came).
    zel::ScriptEngine engine(f.manager->context(), nullptr, nullptr);
    // `kept` is assigned without a declaration and so becomes a global of this engine, which the
    // later evaluation uses after the manager is gone.
    QCOMPARE(engine.evalValue("kept = $accountManager; kept.user"), "bob");
    // A run whose manager goes while it waits: its next request is not made.
    f.answer = QJsonObject { { "user", "bob" }, { "role", "operator" } };
    // Runs after the fixture's handler, which has already set its timer, so the first request is
    // still answered. The pointer is captured by reference and cleared so that the test can see
    // the deletion.
    QObject::connect(f.manager, &zel::ProcessManager::runAsyncProcedureCall, f.manager, [&manager] {
        delete manager;
        manager = nullptr;
    });
    Program *p = f.script("var a = $accountManager.requestUserCredentials({});"
                          "var b = $accountManager.requestUserCredentials({});"
                          "return a.user + '|' + JSON.stringify(b) + '|' + $accountManager.user");
    const ProgramResult result = Fixture::run(p);
    QVERIFY(!manager);
    QCOMPARE(result.exception, QString());
    // `bob` is the answer to the first request, `{}` stands for the second, which was never made,
    // and the user at the end is empty because the manager is gone.
    QCOMPARE(result.result.toString(), QStringLiteral("bob|{}|"));
    QCOMPARE(f.calls.size(), 1);

    {
        ztest::SwallowLog audit(QStringLiteral("^\\[audit\\]"));
        // The kept object outlives its manager: its names turn empty, and logEvent() neither
        // throws nor logs a line.
        QCOMPARE(engine.evalValue("kept.logEvent('too late'); kept.user + '|' + kept.role"), "|");
        QCOMPARE(audit.swallowed(), 0);
    }
    // bob logged in at the other manager, so this provider never heard of him.
    QVERIFY(f.audit->entries.size() == 1); // alice's login only

    // The dead manager's extension installs nothing: the living one's value stays.
    zel::ScriptEngine later(f.manager->context(), nullptr, nullptr);
    QCOMPARE(later.evalValue("$accountManager.user"), "alice");
}

QTEST_MAIN(tst_ScriptAccount)
#include "tst_scriptaccount.moc"
