/*
 * Checks how ProcessManager keeps its programs and the abort, idle and startup roles, and how
 * these roles act when runs end. A role can be given from the program or from the manager, and
 * both sides must agree afterwards. When a program with idleOnStop ends, the idle program is
 * started and receives the reason as its first argument; abort() stops what runs and starts the
 * abort program if there is one. Starting and stopping show up in the started and stopped signals.
 * The JSON tests write and read the same data, with roles stored as references to programs.
 */
#include "../programtestsupport.h"

#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using programtest::Programs;

// Tests that wait for a script to end use QSignalSpy::wait(), while abort(), init() and setReady()
// are checked straight after the call, since they act before they return.
class TestProcessManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void singletonAndNames();
    void rolesMove();
    void idleAfterTheLastIdleOnStopProgram();
    void idleAndAbortEndsDoNotIdle();
    void abortWithAndWithoutAbortProgram();
    void initAndReadiness();
    void jsonRolesAsIds();
    void jsonOldVersionRolesByName();
    void jsonBadRoleId();
    void searchAndReplace();
};

// Only a stop ends this script, so a program that has it is certain to be still running when a
// test looks at it.
static const QStringList endless{"while (true) Automation.yield()"};

// Names are a convenience and may repeat; handles are what tells programs apart. A copy therefore
// keeps the name but gets a handle of its own.
void TestProcessManager::singletonAndNames()
{
    Programs programs;
    QCOMPARE(programs.manager->objectName(), QString("Programs"));
    Program *a = programs.manager->newProgram();
    Program *b = programs.manager->newProgram();
    QCOMPARE(a->name(), QString("Program1"));
    QCOMPARE(b->name(), QString("Program2"));
    // Takes the name that the next new program will be given, so that two programs end up being
    // called "Program3".
    b->setName("Program3");
    QCOMPARE(programs.manager->newProgram()->name(), QString("Program3")); // no check
    QCOMPARE(programs.manager->getProgram("Program1"), a);
    // The lookup starts at a statement inside the program and must lead back to the program that
    // holds it.
    QCOMPARE(programs.manager->findRootProgram(Programs::addEval(a, "1")), a);
    Program *copy = programs.manager->duplicateProgram(a);
    QCOMPARE(copy->name(), a->name());
    QVERIFY(copy->handle() != a->handle());
    // The copy was made after the statement had been added to a, so it has one statement as well.
    QCOMPARE(copy->sequence()->size(), 1);
}

// A program has at most one role, and a role at most one program. Giving out a role therefore
// clears whatever stood in its way, and each change of a role is signalled.
void TestProcessManager::rolesMove()
{
    Programs programs;
    Program *p = programs.program("P");
    QSignalSpy abortChanged(programs.manager, &ProcessManager::abortProgramChanged);
    QSignalSpy idleChanged(programs.manager, &ProcessManager::idleProgramChanged);
    p->setProgramRole(PrAbort);
    QCOMPARE(programs.manager->abortProgram(), p);
    // p leaves the abort role as it takes the idle role. Hence abortChanged has come twice, for
    // setting and clearing, and idleChanged once.
    p->setProgramRole(PrIdle);
    QCOMPARE(programs.manager->abortProgram(), nullptr);
    QCOMPARE(programs.manager->idleProgram(), p);
    QCOMPARE(p->programRole(), int(PrIdle));
    QCOMPARE(abortChanged.count(), 2);
    QCOMPARE(idleChanged.count(), 1);
    Program *q = programs.program("Q");
    // Replacing the idle program from the manager's side must also put p back to the regular role.
    programs.manager->setIdleProgram(q);
    QCOMPARE(p->programRole(), int(PrRegular));
    // Deleting the holder empties the role, so no dangling pointer stays behind. The three
    // idleChanged signals are p, q and then none.
    delete q;
    QCOMPARE(programs.manager->idleProgram(), nullptr);
    QCOMPARE(idleChanged.count(), 3);
}

void TestProcessManager::idleAfterTheLastIdleOnStopProgram()
{
    Programs programs;
    Program *idle = programs.program("Idle", endless);
    idle->setIdleOnStop(false);
    programs.manager->setIdleProgram(idle);
    Program *a = programs.program("A", {"return 1"});
    Program *b = programs.program("B", {"Automation.stop('broke')"});
    Program *c = programs.program("C", {"return 1"});
    c->setIdleOnStop(false);
    // Replaces the endless body by one that returns its first argument, so the reason handed to
    // the idle program can be read from its result.
    idle->sequence()->clear();
    Programs::addEval(idle, "return arguments[0]");
    QSignalSpy idleStopped(idle, &Program::stopped);

    QSignalSpy cStopped(c, &Program::stopped);
    // C goes first, while the idle program has not run yet, so a count of 0 is clear proof.
    c->start();
    QVERIFY(cStopped.wait());
    QCOMPARE(idleStopped.count(), 0); // idleOnStop false never idles

    a->start();
    QVERIFY(idleStopped.wait());
    // A program that ends by itself passes its name with "Stopped"; one that is stopped with a
    // reason, like B, passes the reason alone.
    QCOMPARE(idleStopped.last().first().value<ProgramResult>().result.toString(),
             QString("A Stopped"));
    b->start();
    QVERIFY(idleStopped.wait());
    QCOMPARE(idleStopped.last().first().value<ProgramResult>().result.toString(),
             QString("broke"));
}

// With the default idleOnStop on, the idle program that ends is the last such program: its
// own end, and the abort program's, must not start the idle step (it would loop).
void TestProcessManager::idleAndAbortEndsDoNotIdle()
{
    Programs programs;
    Program *idle = programs.program("Idle", {"return arguments[0]"});
    Program *abort = programs.program("Abort", {"return 2"});
    Program *a = programs.program("A", {"return 1"});
    // The test means something only with the option on for both; with it off, their ends would not
    // start the idle program anyway.
    QVERIFY(idle->idleOnStop() && abort->idleOnStop());
    programs.manager->setIdleProgram(idle);
    abort->setProgramRole(PrAbort);
    QSignalSpy idleStarted(idle, &Program::started);
    QSignalSpy idleStopped(idle, &Program::stopped);

    // The argument differs from the text that A's end passes on, so the two runs of the idle
    // program can be told apart by their results.
    idle->start(0, {}, {QStringLiteral("by hand")});
    QVERIFY(idleStopped.wait());
    a->start();
    QVERIFY(idleStopped.wait());
    // The second run is the one A's end asked for, not a rerun of the first.
    QCOMPARE(idleStopped.last().first().value<ProgramResult>().result.toString(),
             QString("A Stopped"));
    // One start by hand and one from A's end. A third would mean that the idle program's own end
    // had started it again.
    QCOMPARE(idleStarted.count(), 2);
    QVERIFY(!idle->running());

    QSignalSpy abortStopped(abort, &Program::stopped);
    programs.manager->abort("reason");
    QVERIFY(abortStopped.wait());
    a->start();
    QVERIFY(idleStopped.wait());
    QCOMPARE(idleStopped.last().first().value<ProgramResult>().result.toString(),
             QString("A Stopped"));
    // Only A's second end adds a start. Had the end of the abort program counted too, this would
    // be 4.
    QCOMPARE(idleStarted.count(), 3);
}

// Without an abort program, abort() just stops everything with "System Stop". With one, running
// programs end with "Abort" and that program is started. In neither case does the text passed to
// abort() become their exception.
void TestProcessManager::abortWithAndWithoutAbortProgram()
{
    Programs programs;
    Program *a = programs.program("A", endless);
    Program *b = programs.program("B", endless);
    // Lets B run beside A, so that abort() has more than one program to stop.
    b->setConcurrent(true);
    QSignalSpy aStopped(a, &Program::stopped);
    a->start();
    b->start();
    programs.manager->abort("any");
    QVERIFY(!a->running() && !b->running());
    QCOMPARE(aStopped.first().first().value<ProgramResult>().exception, QString("System Stop"));

    Program *abort = programs.program("Abort", endless);
    abort->setProgramRole(PrAbort);
    QSignalSpy abortStarted(abort, &Program::started);
    a->start();
    programs.manager->abort("reason 1");
    QCOMPARE(abortStarted.count(), 1);
    QVERIFY(!a->running());
    // The spy also holds A's end from the first half, so the latest entry is the one to read.
    QCOMPARE(aStopped.last().first().value<ProgramResult>().exception, QString("Abort"));
    programs.manager->abort("reason 2"); // already running: left alone
    QCOMPARE(abortStarted.count(), 1);
    abort->stop("done");
}

// Readiness of the context alone does not enable triggers; init() does that and starts the startup
// program.
void TestProcessManager::initAndReadiness()
{
    Programs programs;
    Context *context = programs.manager->context();
    Program *startup = programs.program("Startup", endless);
    programs.manager->setStartupProgram(startup);
    QSignalSpy started(startup, &Program::started);
    context->setReady(true);
    QVERIFY(!programs.manager->triggersEnabled());
    QTest::ignoreMessage(QtInfoMsg, "[automation] Triggers enabled");
    programs.manager->init();
    QVERIFY(programs.manager->triggersEnabled());
    QCOMPARE(started.count(), 1);
    // A second init() must not start the startup program again.
    programs.manager->init();
    QCOMPARE(started.count(), 1);

    QSignalSpy stopped(startup, &Program::stopped);
    // Losing readiness stops running programs at once, with the same reason as an abort without an
    // abort program.
    context->setReady(false);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("System Stop"));
}

void TestProcessManager::jsonRolesAsIds()
{
    Programs programs;
    Program *a = programs.program("A", {"return 1"});
    Program *b = programs.program("B");
    programs.manager->setAbortProgram(b);
    programs.manager->setTriggerAbortOnDisconnect(false);
    JsonContext writer(programs.manager->context()->objectFactoryRegistry());
    const QJsonObject json = writer.toJson(programs.manager).toObject();
    QCOMPARE(json["@type"].toString(), QString("zel::ProcessManager"));
    // The role is written as the "@id" of an entry in "programs", not as a name. B was added
    // second, so its entry has index 1. A role without a program is written as null.
    QCOMPARE(json["abortProgram"], json["programs"].toArray().at(1).toObject()["@id"]);
    QVERIFY(json["idleProgram"].isNull());
    QCOMPARE(json["triggers"].toArray(), QJsonArray());
    Q_UNUSED(a)

    Programs other;
    // Reads into a separate manager, so the abort program found there must be the newly created B,
    // matched through its id.
    JsonContext reader(other.manager->context()->objectFactoryRegistry());
    reader.fromJson(other.manager, json);
    QCOMPARE(other.manager->programs()->length(), 2);
    QVERIFY(other.manager->abortProgram());
    QCOMPARE(other.manager->abortProgram()->name(), QString("B"));
    QVERIFY(!other.manager->triggerAbortOnDisconnect());
}

// Data of version 8 has no role fields. The upgrade gives the abort role to the program named
// "Abort", while the idle role stays empty because neither name stands for it.
void TestProcessManager::jsonOldVersionRolesByName()
{
    Programs programs;
    const QJsonObject json{
        {"version", 8},
        {"programs", QJsonArray{QJsonObject{{"@type", "zel::Program"}, {"name", "Abort"}},
                                QJsonObject{{"@type", "zel::Program"}, {"name", "Other"}}}}};
    // Each call accepts a single message, and reading this data logs the text twice.
    QTest::ignoreMessage(QtInfoMsg, "Upgrading program data from version 8 to 11");
    QTest::ignoreMessage(QtInfoMsg, "Upgrading program data from version 8 to 11");
    JsonContext reader(programs.manager->context()->objectFactoryRegistry());
    reader.fromJson(programs.manager, json);
    QVERIFY(programs.manager->abortProgram());
    QCOMPARE(programs.manager->abortProgram()->name(), QString("Abort"));
    QCOMPARE(programs.manager->idleProgram(), nullptr);
}

// A boolean cannot refer to a program. It is reported and the role stays empty, while reading goes
// on.
void TestProcessManager::jsonBadRoleId()
{
    Programs programs;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown ID type:"));
    JsonContext reader(programs.manager->context()->objectFactoryRegistry());
    reader.fromJson(programs.manager, QJsonObject{{"abortProgram", true}});
    QCOMPARE(programs.manager->abortProgram(), nullptr);
}

void TestProcessManager::searchAndReplace()
{
    Programs programs;
    Program *p = programs.program("P", {"a", "b", "a"});
    // Two of the three scripts are "a", so 2 is returned and the scripts become "c", "b", "c".
    QCOMPARE(programs.manager->searchAndReplace({"EVAL"}, {"script"}, "a", "c"), 2);
    // "b" does occur, but in an EVAL statement; the filter on the statement type keeps it from
    // being touched, so the count is 0.
    QCOMPARE(programs.manager->searchAndReplace({"WAIT"}, {"script"}, "b", "c"), 0);
    QCOMPARE(qobject_cast<Statement *>(p->sequence()->get(2))->parameter("script").toString(),
             QString("c"));
}

QTEST_MAIN(TestProcessManager)
#include "tst_processmanager.moc"
