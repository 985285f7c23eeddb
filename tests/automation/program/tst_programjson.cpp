/*
 * Checks how a program is written to JSON and read back: its defaults, data of earlier versions,
 * the stable subset, a round trip through a file and damaged input. The tests go through write()
 * and read(), which make a new JsonContext per call, so nothing but the JSON itself passes from
 * one call to the next; the file test builds its copy with a context of its own. Each test
 * function makes its own Programs, so no program or name carries over.
 */
#include "../programtestsupport.h"

#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zel;
using programtest::Programs;

class TestProgramJson : public QObject
{
    Q_OBJECT

private slots:
    void newProgram();
    void readDefaults();
    void argumentsByVersion_data();
    void argumentsByVersion();
    void stableSubset();
    void roundTripThroughAFile();
    void corruptInput();

private:
    static QJsonObject write(Programs &programs, Program *p, bool stable = false)
    {
        JsonContext context(programs.manager->context()->objectFactoryRegistry());
        context.setStableSubset(stable);
        return context.toJson(p).toObject();
    }
    // `version` is what the context assumes when the object has no "version" key. corruptInput
    // passes 9 with an empty object and expects an upgrade message, while argumentsByVersion
    // leaves the context at 11 and expects the 6 or 7 in its object to count instead.
    static void read(Programs &programs, Program *p, const QJsonObject &json, int version = 11)
    {
        JsonContext context(programs.manager->context()->objectFactoryRegistry());
        context.setJsonVersion(version);
        context.fromJson(p, json);
    }
};

void TestProgramJson::newProgram()
{
    Programs programs;
    const QJsonObject json = write(programs, programs.manager->newProgram());
    QCOMPARE(json["@type"].toString(), QString("zel::Program"));
    QCOMPARE(json["version"].toInt(), 11);
    // The fallback is the opposite of the expected value, so a missing key fails here too instead
    // of passing as false.
    QCOMPARE(json["concurrent"].toBool(true), false);
    QCOMPARE(json["idleOnStop"].toBool(), true);
    QCOMPARE(json["timeout"].toInt(), 500);
    QCOMPARE(json["hardwareRoleRequired"].toBool(true), false);
    QCOMPARE(json["arguments"].toArray(), QJsonArray());
    QVERIFY(json.contains("sequence"));
}

void TestProgramJson::readDefaults()
{
    Programs programs;
    Program *p = programs.manager->newProgram();
    // The section and the statement give the read something to reset: a section that must become
    // empty and a history position above 0 that must return to 0.
    p->setSection("S");
    Programs::addEval(p, "1");
    QVERIFY((p->history()->position() > 0));
    read(programs, p, {{"name", "A"}});
    QCOMPARE(p->name(), QString("A"));
    QCOMPARE(p->section(), QString());
    QVERIFY(p->concurrent()); // missing "concurrent" reads as true
    QVERIFY(p->idleOnStop());
    QCOMPARE(p->timeout(), 500);
    QCOMPARE(p->arguments()->length(), 0);
    // Reading the name must also update the manager's lookup, as setName() is not called here.
    QCOMPARE(programs.manager->getProgram("A"), p);
    QVERIFY(!(p->history()->position() > 0)); // a read cannot be undone
}

void TestProgramJson::argumentsByVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("byReference");
    QTest::addColumn<bool>("upgrade");
    // The argument in the test names no passing mode, so the version decides: 6 reads as by
    // reference, 7 and 11 as by value. Version 7 still counts as old data and reports an upgrade.
    QTest::newRow("6") << 6 << true << true;
    QTest::newRow("7") << 7 << false << true;
    QTest::newRow("11") << 11 << false << false;
}

void TestProgramJson::argumentsByVersion()
{
    QFETCH(int, version);
    QFETCH(bool, byReference);
    QFETCH(bool, upgrade);
    Programs programs;
    Program *p = programs.manager->newProgram();
    const QJsonObject json{
        {"version", version},
        {"arguments",
         QJsonArray{QJsonObject{{"@type", "zel::ProgramArgument"}, {"name", "x"}}}}};
    // ignoreMessage() also fails the test when the message never comes, so rows 6 and 7 require
    // this exact text. It has to be set up before the read that logs it.
    if (upgrade)
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral(
                                                "Upgrading program data from version %1 to 11")
                                                           .arg(version)));
    else
        QTest::failOnWarning(QRegularExpression("Upgrading"));
    read(programs, p, json);
    QCOMPARE(p->arguments()->length(), 1);
    auto *argument = qobject_cast<ProgramArgument *>(p->arguments()->get(0));
    QCOMPARE(argument->name(), QString("x"));
    QCOMPARE(argument->passByReference(), byReference);
}

void TestProgramJson::stableSubset()
{
    Programs programs;
    Program *p = programs.program("P", {"1"});
    QStringList keys = write(programs, p, true).keys();
    keys.sort();
    // The run settings, the sequence and even "version" must be absent. Both sides are sorted, so
    // only the set of keys matters.
    QCOMPARE(keys, QStringList({"@id", "@type", "arguments", "description", "name", "section"}));
}

void TestProgramJson::roundTripThroughAFile()
{
    Programs programs;
    Program *p = programs.program("Mix", {"var a = 1", "return a"});
    p->setSection("Lab");
    p->setDescription("stirs");
    // These values differ from those of a new program, such as a timeout of 1500 against 500 and
    // idleOnStop false against true, so a setting that gets lost on the way shows up in the copy.
    p->setIdleOnStop(false);
    p->setConcurrent(true);
    p->setTimeout(1500);
    p->setHardwareRoleRequired(true);
    p->setViewPositionY(40);
    auto *argument = new ProgramArgument(nullptr, nullptr);
    argument->setName("speed");
    argument->setDefaultValue("3");
    argument->setUnit("rpm");
    argument->setPassByReference(true);
    p->arguments()->append(argument);

    QTemporaryDir dir;
    const QString path = dir.filePath("Mix.zels");
    {
        // The inner scope destroys this QFile, which flushes and closes it, before the same path
        // is opened for reading.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(write(programs, p)).toJson(QJsonDocument::Indented));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json["@id"].toInt(), 1);

    // The original leaves the manager first, so the copy does not meet a listed program that is
    // also called "Mix".
    programs.manager->removeProgram(p);
    JsonContext context(programs.manager->context()->objectFactoryRegistry());
    // Unlike read(), which fills an existing program, this creates the object from its "@type" and
    // so needs the registered factories.
    auto *copy = qobject_cast<Program *>(
            context.constructFromJson(QString(), json, programs.manager));
    QVERIFY(copy);
    QCOMPARE(copy->name(), QString("Mix"));
    QCOMPARE(copy->section(), QString("Lab"));
    QCOMPARE(copy->description(), QString("stirs"));
    QVERIFY(!copy->idleOnStop());
    QVERIFY(copy->concurrent());
    QCOMPARE(copy->timeout(), 1500);
    QVERIFY(copy->hardwareRoleRequired());
    // The 40 set above is not restored: the view position is not part of the saved program. The
    // comparison at the end relies on this as well, since the two programs differ in it.
    QCOMPARE(copy->viewPositionY(), 0.0);
    QCOMPARE(copy->sequence()->size(), 2);
    auto *a = qobject_cast<ProgramArgument *>(copy->arguments()->get(0));
    QCOMPARE(a->name(), QString("speed"));
    QCOMPARE(a->defaultValue(), QString("3"));
    QCOMPARE(a->unit(), QString("rpm"));
    QVERIFY(a->passByReference());
    // The statements are the program's own and run.
    QCOMPARE(qobject_cast<Statement *>(copy->sequence()->get(0))->objectHistory(),
             copy->history());
    // The spy must exist before start() to catch the signal. The two statements share one run, so
    // `a` set by the first is returned by the second as 1.
    QSignalSpy stopped(copy, &Program::stopped);
    copy->start();
    QVERIFY(stopped.wait());
    QCOMPARE(stopped.first().first().value<ProgramResult>().result.toInt(), 1);
    // Written again, it reads the same.
    QJsonObject again = write(programs, copy);
    QJsonObject first = json;
    // This compares the whole tree, nested ids included, which works because each write numbers
    // its objects in a new context. It also shows that the run in between left no trace in the
    // JSON.
    QCOMPARE(again, first);
}

void TestProgramJson::corruptInput()
{
    Programs programs;
    Program *p = programs.program("Keep", {"1"});
    p->setTimeout(700);
    // Not an object: nothing but the defaults of missing keys.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Upgrading"));
    read(programs, p, QJsonObject(), 9);
    // A missing timeout keeps the current value, 700, and does not fall back to the 500 of a new
    // program.
    QCOMPARE(p->timeout(), 700);
    // An argument of an unknown type is skipped, the others kept in order.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing type for \"zel::Nothing\""));
    // The unknown type is expected to log two warnings, the one above and this one, and the bare
    // number 42 one more. Of the three entries just "b" remains.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find type information.*Nothing"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find type information.*42"));
    read(programs, p,
         {{"arguments", QJsonArray{QJsonObject{{"@type", "zel::Nothing"}},
                                   QJsonObject{{"@type", "zel::ProgramArgument"},
                                               {"name", "b"}},
                                   42}}});
    QCOMPARE(p->arguments()->length(), 1);
}

QTEST_MAIN(TestProgramJson)
#include "tst_programjson.moc"
