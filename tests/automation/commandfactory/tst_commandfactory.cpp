/*
 * Tests how CommandFactory turns its catalogue into command classes, blueprints and new
 * statements. A class found through commandList() or lookupClass() has a blueprint, and create()
 * makes a statement with the same command and parameters that shares no held sequence with it. The
 * data rows give the expected parameters as JSON, and both the blueprint and the new statement are
 * compared with them. Apart from singletonOfTheEngine(), which asks a QML engine for its factory,
 * the tests build a factory of their own, so no state passes from one to the next.
 */
#include "zel/automation/commandfactory.h"
#include "zel/automation/sequence.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

namespace {

// Goes through JSON, so that numbers and held sequences are compared in the form in which they are
// written. Output without a "parameters" member gives an empty object, which equals the {} of the
// data rows.
QJsonObject parametersOf(CommandFactory &factory, Statement *statement)
{
    JsonContext context(factory.factoryRegistry());
    return context.toJson(statement).toObject().value("parameters").toObject();
}

// The cast gives null when the held object is not a sequence, so callers check the result before
// they use it.
Sequence *sequenceOf(const Statement *statement, const QString &key)
{
    return qobject_cast<Sequence *>(Statement::heldObject(statement->parameter(key)));
}

} // namespace

class tst_CommandFactory : public QObject
{
    Q_OBJECT

private slots:
    void catalogueInFileOrder();
    void displayNames_data();
    void displayNames();
    void defaultParameters_data();
    void defaultParameters();
    void valueTypes_data();
    void valueTypes();
    void createGivesIndependentStatements();
    void unknownCommands();
    void commandClassJson();
    void malformedCatalogue_data();
    void malformedCatalogue();
    void singletonOfTheEngine();
};

void tst_CommandFactory::catalogueInFileOrder()
{
    CommandFactory factory(nullptr, nullptr);
    ObjectListModel *list = factory.commandList();
    // A statement added to the catalogue changes this count, the last index 54 below and the count
    // in singletonOfTheEngine().
    QCOMPARE(list->length(), 55);
    auto *first = qobject_cast<CommandClass *>(list->get(0));
    auto *last = qobject_cast<CommandClass *>(list->get(54));
    QCOMPARE(first->command(), QStringLiteral("SET"));
    QCOMPARE(first->section(), QStringLiteral("base"));
    QCOMPARE(last->command(), QStringLiteral("TABLE_LOAD"));
    QCOMPARE(last->section(), QStringLiteral("table"));
    // The list and the lookup hand out the same object, not two equal ones.
    QCOMPARE(factory.lookupClass(QStringLiteral("SET")), first);

    // Sections come in palette order, each in one run.
    QStringList sections;
    // A section is noted only where it differs from the one before. A list running base, logging,
    // base would give three entries, so the comparison below finds a section that is split up as
    // well as one that is out of place.
    for (int i = 0; i < list->length(); ++i) {
        const QString section = NamedObject::sectionOf(list->get(i));
        if (sections.isEmpty() || sections.constLast() != section)
            sections.append(section);
    }
    QCOMPARE(sections,
             QStringList({ "base", "logging", "triggers", "advanced", "popup", "report", "analysis",
                           "table" }));
    // Loaded once: later reads see the same classes.
    QCOMPARE(factory.commandList()->get(0), first);
}

void tst_CommandFactory::displayNames_data()
{
    // The derived rows expect the command with its underscores turned into spaces. The given rows
    // expect a name which that rule would not produce, such as START for CALL.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("derived from underscores") << "POPUP_DASHBOARD"
                                              << "POPUP DASHBOARD";
    QTest::newRow("derived, nothing to replace") << "TIMER START"
                                                 << "TIMER START";
    QTest::newRow("derived WAIT_UNTIL") << "WAIT_UNTIL"
                                        << "WAIT UNTIL";
    QTest::newRow("given") << "CALL"
                           << "START";
    QTest::newRow("given DOSE") << "DOSE"
                                << "RESET ACCUMULATOR";
    QTest::newRow("given POPUP_SEPARATOR") << "POPUP_SEPARATOR"
                                           << "POPUP HORIZONTAL RULE";
}

void tst_CommandFactory::displayNames()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    CommandFactory factory(nullptr, nullptr);
    CommandClass *commandClass = factory.lookupClass(command);
    QVERIFY(commandClass);
    QCOMPARE(commandClass->name(), name);
    QCOMPARE(NamedObject::nameOf(commandClass), name);
    // The name is for display; the blueprint keeps the command itself, underscores included.
    QCOMPARE(commandClass->blueprint()->command(), command);
}

void tst_CommandFactory::defaultParameters_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("parameters");
    QTest::newRow("SET") << "SET" << QByteArray(R"({"param": "", "expr": ""})");
    QTest::newRow("CALL") << "CALL"
                          << QByteArray(R"({"program": "", "async": false, "arguments": {}})");
    QTest::newRow("STOP upgraded")
        << "STOP" << QByteArray(R"({"others": false, "what": "program"})");
    // The backslashes belong to the JSON text: the value of expr includes the quotation marks
    // around log_, which makes it a string literal and not a bare name.
    QTest::newRow("LOG START")
        << "LOG START"
        << QByteArray(R"({"includeDefaults": true, "expr": "\"log_\"", "appendTimestamp": true})");
    QTest::newRow("LOG STOP") << "LOG STOP" << QByteArray("{}");
    QTest::newRow("ANNOTATE_CLEAR") << "ANNOTATE_CLEAR" << QByteArray("{}");
    // The part of the key after the @ names the type of the held object, and the empty array is a
    // sequence without statements.
    QTest::newRow("IF") << "IF" << QByteArray(R"({"expr": "", "then@zel::Sequence": []})");
    QTest::newRow("POPUP") << "POPUP"
                           << QByteArray(
                                  R"({"title": "", "popupMode": 1, "body@zel::Sequence": []})");
    QTest::newRow("INPUT") << "INPUT"
                           << QByteArray(R"({"param": "", "expr": "", "desc": "", "unit": ""})");
    QTest::newRow("HTTP") << "HTTP"
                          << QByteArray(R"({"url": "", "httpmethod": "GET", "headerType": "Custom",
                              "headerContent": "", "customHeader": "", "body": "", "response": ""})");
    QTest::newRow("BUBBLEPOINT upgraded")
        << "BUBBLEPOINT"
        << QByteArray(R"({"flow": "", "model_function": 0, "method": 0, "flowSource": 0})");
    QTest::newRow("SEARCH") << "SEARCH" << QByteArray("{}");
    QTest::newRow("TABLE_LOAD") << "TABLE_LOAD" << QByteArray(R"({"table": "", "format": "CSV"})");
}

void tst_CommandFactory::defaultParameters()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, parameters);
    CommandFactory factory(nullptr, nullptr);
    // No parent is given, so the test owns the statement and must delete it.
    std::unique_ptr<Statement> statement(factory.create(command));
    QVERIFY(statement);
    QCOMPARE(statement->command(), command);
    QCOMPARE(statement->objectHistory(), nullptr);
    QCOMPARE(parametersOf(factory, statement.get()), QJsonDocument::fromJson(parameters).object());
    // The blueprint is held against the same row, so a parameter lost or added on the way from
    // blueprint to statement fails one of the two comparisons.
    QCOMPARE(parametersOf(factory, factory.lookupClass(command)->blueprint()),
             QJsonDocument::fromJson(parameters).object());
}

void tst_CommandFactory::valueTypes_data()
{
    // JSON keeps no difference between 0.0 and 0: numbers are numbers, whatever their C++ type.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::newRow("WAIT seconds") << "WAIT"
                                  << "expr"
                                  << "number";
    QTest::newRow("BIND frequency") << "BIND"
                                    << "frequency"
                                    << "number";
    QTest::newRow("popupMode") << "POPUP_DASHBOARD"
                               << "popupMode"
                               << "number";
    QTest::newRow("pointStyle") << "ANNOTATE_POINT"
                                << "pointStyle"
                                << "number";
    QTest::newRow("RAMP from is text") << "RAMP"
                                       << "from"
                                       << "string";
    QTest::newRow("WAIT_UNTIL timeout is text") << "WAIT_UNTIL"
                                                << "timeout"
                                                << "string";
    QTest::newRow("async") << "CALL"
                           << "async"
                           << "bool";
    QTest::newRow("arguments") << "CALL"
                               << "arguments"
                               << "object";
}

void tst_CommandFactory::valueTypes()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    CommandFactory factory(nullptr, nullptr);
    std::unique_ptr<Statement> statement(factory.create(command));
    // Both the blueprint and the new statement are checked, so a type that changes in the copying
    // shows up.
    for (const QVariant &value :
         { factory.lookupClass(command)->blueprint()->parameter(key), statement->parameter(key) }) {
        // isDouble() is true for whole numbers too, so a popupMode of 1 counts as a number.
        const QJsonValue json = QJsonValue::fromVariant(value);
        // A kind other than the three named here falls to the last branch, which wants a map; the
        // arguments row uses it.
        if (kind == "number")
            QVERIFY(json.isDouble());
        else if (kind == "string")
            QVERIFY(json.isString());
        else if (kind == "bool")
            QVERIFY(json.isBool());
        else
            QCOMPARE(value.typeId(), int(QMetaType::QVariantMap));
    }
    QCOMPARE(statement->parameter(key), factory.lookupClass(command)->blueprint()->parameter(key));
}

void tst_CommandFactory::createGivesIndependentStatements()
{
    CommandFactory factory(nullptr, nullptr);
    QObject owner;
    // The first statement has a parent and is deleted with it; the second has none and is deleted
    // by hand at the end.
    QPointer<Statement> first = factory.create(QStringLiteral("IF"), &owner);
    QPointer<Statement> second = factory.create(QStringLiteral("IF"));
    QCOMPARE(first->parent(), &owner);
    QCOMPARE(second->parent(), nullptr);

    Sequence *firstThen = sequenceOf(first, QStringLiteral("then"));
    Sequence *secondThen = sequenceOf(second, QStringLiteral("then"));
    Sequence *blueprintThen = sequenceOf(factory.lookupClass(QStringLiteral("IF"))->blueprint(),
                                         QStringLiteral("then"));
    QVERIFY(firstThen && secondThen && blueprintThen);
    QVERIFY(firstThen != secondThen);
    QVERIFY(firstThen != blueprintThen);
    // The sequence is a child of its own statement, so it goes when that statement is deleted.
    QCOMPARE(firstThen->parent(), first.data());
    QCOMPARE(firstThen->size(), 0);

    // Editing one leaves the other and the blueprint alone.
    first->setParameter(QStringLiteral("expr"), QStringLiteral("x > 0"));
    // Together with the expr above this changes a plain value and the contents of a held sequence.
    // A copy that merely shared the sequence pointer would pass the first check below and fail the
    // second.
    firstThen->append(factory.create(QStringLiteral("PRINT")));
    QCOMPARE(second->parameter(QStringLiteral("expr")), QVariant(QString()));
    QCOMPARE(blueprintThen->size(), 0);
    QCOMPARE(
        factory.lookupClass(QStringLiteral("IF"))->blueprint()->parameter(QStringLiteral("expr")),
        QVariant(QString()));
    delete second.data();
}

void tst_CommandFactory::unknownCommands()
{
    CommandFactory factory(nullptr, nullptr);
    QObject owner;
    QCOMPARE(factory.lookupClass(QStringLiteral("NO_SUCH")), nullptr);
    QCOMPARE(factory.lookupClass(QString()), nullptr);
    QCOMPARE(factory.create(QStringLiteral("NO_SUCH"), &owner), nullptr);
    // Commands are matched with their case: set does not find SET.
    QCOMPARE(factory.create(QStringLiteral("set"), &owner), nullptr);
    // A refused create() must not leave a half-made object under the parent it was given.
    QVERIFY(owner.children().isEmpty());
}

void tst_CommandFactory::commandClassJson()
{
    CommandFactory factory(nullptr, nullptr);
    JsonContext context(factory.factoryRegistry());
    const QJsonObject json = context.toJson(factory.lookupClass(QStringLiteral("DOSE"))).toObject();
    // The whole object is compared, which also shows that the blueprint is not written out.
    QCOMPARE(json,
             QJsonDocument::fromJson(R"({"@type": "zel::CommandClass", "section": "advanced",
        "name": "RESET ACCUMULATOR", "command": "DOSE"})")
                 .object());

    // Setters signal changes only.
    CommandClass commandClass;
    QSignalSpy names(&commandClass, &CommandClass::nameChanged);
    commandClass.setName(QStringLiteral("X"));
    // Sets the value that is already there, so the count below stays at 1.
    commandClass.setName(QStringLiteral("X"));
    QCOMPARE(names.count(), 1);
}

void tst_CommandFactory::malformedCatalogue_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/statements"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // Without this, an empty or misplaced directory would leave just the row for the missing file,
    // and the test would still pass.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
    // A path that names no file is expected to behave like a file without statements.
    QTest::newRow("missing") << dir.filePath(QStringLiteral("no-such-file.json"));
}

void tst_CommandFactory::malformedCatalogue()
{
    QFETCH(QString, file);
    CommandFactory factory(nullptr, nullptr, file);
    // Read again on every access: a warning each time, and nothing in the catalogue.
    const QRegularExpression noStatements(
        QStringLiteral("^\\[automation\\] No statements in the catalogue"));
    const QRegularExpression skipped(QStringLiteral("^\\[automation\\] Skipped a catalogue entry"));
    // Each pass goes in by another method, since any of the three may be the first to read the
    // catalogue.
    for (int access = 0; access < 3; ++access) {
        // The messages have to be announced before the access. One that is announced and does not
        // come fails the test, so the loop also proves that each access warns again.
        QTest::ignoreMessage(QtWarningMsg,
                             file.endsWith("entries-not-objects.json") ? skipped : noStatements);
        if (file.endsWith("entries-not-objects.json")) {
            // With the one announced above this makes four skipped entries on each access to this
            // file.
            for (int i = 0; i < 3; ++i)
                QTest::ignoreMessage(QtWarningMsg, skipped);
        }
        switch (access) {
        case 0:
            QCOMPARE(factory.commandList()->length(), 0);
            break;
        case 1:
            QCOMPARE(factory.lookupClass(QStringLiteral("SET")), nullptr);
            break;
        default:
            QCOMPARE(factory.create(QStringLiteral("SET")), nullptr);
            break;
        }
    }
}

void tst_CommandFactory::singletonOfTheEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent importer(engine.get());
    // Creating an object from this text imports the module into the engine; the object itself is
    // not needed.
    importer.setData("import QtQml\nimport zel.automation\nQtObject {}", QUrl());
    delete importer.create();
    QmlSingletonStack *stack = QmlSingletonStack::get(engine.get());
    QPointer<CommandFactory> factory
        = stack->instance<CommandFactory>("zel.automation", "CommandFactory");
    QVERIFY(factory);
    // The factory has a registry of its own, with the engine's registry as its parent, so the two
    // must not be mixed up.
    QCOMPARE(factory->factoryRegistry()->parentRegistry(),
             stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry"));

    // QML sees the same factory and its catalogue.
    QQmlComponent component(engine.get());
    component.setData("import QtQml\nimport zel.automation\n"
                      "QtObject { property var factory: CommandFactory;"
                      " property int count: CommandFactory.commandList.length;"
                      " property string name: CommandFactory.lookupClass('DOSE').name;"
                      " property var created: CommandFactory.create('WAIT') }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("factory").value<QObject *>(), factory.data());
    QCOMPARE(object->property("count").toInt(), 55);
    QCOMPARE(object->property("name").toString(), QStringLiteral("RESET ACCUMULATOR"));
    std::unique_ptr<Statement> created(object->property("created").value<Statement *>());
    QVERIFY(created);
    QCOMPARE(created->command(), QStringLiteral("WAIT"));

    // The QML object goes before the engine that made it. The engine deletes its singletons, so
    // the guarded pointer has to be null once the engine is gone.
    object.reset();
    engine.reset();
    QVERIFY(factory.isNull());
}

// A QCoreApplication is enough here, as the QML in these tests has no visual items.
QTEST_GUILESS_MAIN(tst_CommandFactory)
#include "tst_commandfactory.moc"
