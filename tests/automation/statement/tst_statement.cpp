/*
 * Checks Statement as part of a program document: its parameters, nested sequences, command and
 * flag, and how these pass through undo, redo and JSON. Most tests append a statement from JSON
 * text, call nextCluster() so that later edits do not share an undo step with the reading, edit,
 * and then compare state and records around rewindCluster() and forwardCluster(). Objects that
 * undo or redo brings back are new instances under their old ids, so the tests keep ids and look
 * the objects up again. The last tests are tables of older and malformed JSON with the command and
 * parameters that reading must yield. All tests share one test clock, which is set before each run
 * and reset at the end.
 */
#include "../automationtestsupport.h"

#include "zel/automation/qmlpropertymapchange.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using namespace automationtest;

namespace {

// The "@sequence" suffix names the value's type and is not part of the key: tests find the value
// under "then", and writing gives it back as "then@zel::Sequence".
const QByteArray IfWithTwo = R"({"command": "IF", "parameters": {"expr": "x > 1",
    "then@sequence": [{"command": "SET", "parameters": {"param": "a", "expr": "1"}},
                      {"command": "PRINT", "parameters": {"expr": "'hi'"}}]}})";

// Gives null both when the parameter holds no object and when it holds an object of another kind,
// so a test that expects a sequence has to check the result first.
Sequence *sequenceOf(const Statement *statement, const QString &key)
{
    return qobject_cast<Sequence *>(Statement::heldObject(statement->parameter(key)));
}

// Needs a sequence whose members are all statements, because the cast is used without a check. For
// IfWithTwo it gives SET, PRINT, in sequence order.
QStringList commandsOf(const Sequence *sequence)
{
    QStringList commands;
    for (QObject *member : sequence->objects())
        commands.append(qobject_cast<Statement *>(member)->command());
    return commands;
}

// The newest record of an edit of `key` on `statement`.
const QmlPropertyMapChange *lastParameterRecord(const ZelHistory &history,
                                                const Statement *statement, const QString &key)
{
    // Runs from the back because reading a statement leaves records of its keys too, and those lie
    // before the edits. The signed index matters: with no records it starts at -1 and the loop
    // ends at once.
    for (qsizetype i = history.records().size() - 1; i >= 0; --i) {
        // The history mixes kinds of records; the cast gives null for the others, which the next
        // condition skips.
        auto *record = dynamic_cast<const QmlPropertyMapChange *>(history.records().at(i));
        if (record && record->objectId == statement->objectId() && record->key == key)
            return record;
    }
    return nullptr;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration; a slot with a _data companion
// runs once for each row of its table.
class tst_Statement : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so none of them starts from the time that
    // an earlier one left behind.
    void init() { setTime(1000.0); }
    // Runs once, after the last test, to undo what init() did to the shared clock.
    void cleanupTestCase() { TimeBase::resetTestClock(); }

    void registrations();
    void parameterMapMirrorsTheStore();
    void equalValueRecordsNothing();
    void editsOfOneKeyMergeWithinACluster();
    void objectValuesNeverMerge();
    void nestedSequenceReplacement_data();
    void nestedSequenceReplacement();
    void replacementWithoutRecordingKeepsTheChild();
    void takeObjectDetaches();
    void undoingTheDeletionRestoresTheStatement();
    void recordOfAMissingStatementChangesNothing();
    void implicitHeightTakesPositiveValues_data();
    void implicitHeightTakesPositiveValues();
    void writesJson();
    void readsOlderData_data();
    void readsOlderData();
    void malformedStatements_data();
    void malformedStatements();
};

void tst_Statement::registrations()
{
    // fromName() gives an invalid type for an unregistered name, so this fails as soon as a
    // registration is lost.
    QVERIFY(QMetaType::fromName("zel::ZelObjectId").isValid());
    QVERIFY(QMetaType::fromName("zel::QmlPropertyMapChange").isValid());
    // Histories read from JSON make their records by type name.
    std::unique_ptr<ZelHistory::Record> record(
        ZelHistory::createRecord(QMetaType::fromName("zel::QmlPropertyMapChange")));
    QVERIFY(dynamic_cast<QmlPropertyMapChange *>(record.get()));
    // The names are not symmetric: the short "sequence" is understood on reading, while writing
    // uses the full "zel::Sequence". Programs that hold "body@sequence" depend on the short name
    // staying known.
    QCOMPARE(JsonTypeMapper::instance()->typeMetaObject(QStringLiteral("sequence")),
             &Sequence::staticMetaObject);
    QCOMPARE(JsonTypeMapper::instance()->typeName(&Sequence::staticMetaObject),
             QStringLiteral("zel::Sequence"));
    QCOMPARE(JsonTypeMapper::instance()->typeName(&Statement::staticMetaObject),
             QStringLiteral("zel::Statement"));
    const QMetaEnum popupMode = QMetaEnum::fromType<Statement::PopupMode>();
    // JSON stores this enum as a number, as in "popupMode": 1 in writesJson(), so renumbering the
    // values would change the meaning of saved programs.
    QCOMPARE(popupMode.keyToValue("PopupOk"), 0);
    QCOMPARE(popupMode.keyToValue("PopupOkCancel"), 1);
    QCOMPARE(popupMode.keyToValue("PopupYesNo"), 2);
}

void tst_Statement::parameterMapMirrorsTheStore()
{
    ProgramDocument doc;
    Statement *statement = doc.append(R"({"command": "SET", "parameters": {"param": "p"}})");
    // Set before parameters() is first called, so the map has to pick up a value from the reading
    // and one from a later edit.
    statement->setParameter(QStringLiteral("expr"), QStringLiteral("1"));

    // The map is made on first read, from the store.
    QQmlPropertyMap *map = statement->parameters();
    QCOMPARE(map->value(QStringLiteral("param")), QVariant(QStringLiteral("p")));
    QCOMPARE(map->value(QStringLiteral("expr")), QVariant(QStringLiteral("1")));
    // A second call must return the same map, since a holder of the first one would otherwise miss
    // later changes.
    QCOMPARE(statement->parameters(), map);

    // A script writing into the map reaches the store and the history.
    nextCluster();
    // Counted after nextCluster(): within one cluster the script's edit of "expr" would merge into
    // the record of the setParameter() call above, and the count would not grow.
    const qsizetype before = doc.history.records().size();
    // Declared after doc, so the engine is destroyed before the document whose statement it wraps.
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("statement"), engine.newQObject(statement));
    const QJSValue result = engine.evaluate(QStringLiteral("statement.parameters.expr = 'x + 1'"));
    // evaluate() reports a script exception as its return value, so without this check a failed
    // assignment would only show up as a wrong value further down.
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(statement->parameter(QStringLiteral("expr")), QVariant(QStringLiteral("x + 1")));
    QCOMPARE(doc.history.records().size(), before + 1);

    // A change from C++ reaches the map as well.
    statement->setParameter(QStringLiteral("param"), QStringLiteral("q"));
    QCOMPARE(map->value(QStringLiteral("param")), QVariant(QStringLiteral("q")));
    QCOMPARE(engine.evaluate(QStringLiteral("statement.parameters.param")).toString(),
             QStringLiteral("q"));
}

void tst_Statement::equalValueRecordsNothing()
{
    ProgramDocument doc;
    Statement *statement = doc.append(R"({"command": "SET", "parameters": {"expr": "1"}})");
    // Calling parameters() here creates the map, so the edits below run against an existing map
    // and not only against the store.
    QSignalSpy mapChanges(statement->parameters(), &QQmlPropertyMap::valueChanged);
    QSignalSpy commandChanges(statement, &Statement::commandChanged);
    const qsizetype before = doc.history.records().size();

    statement->setParameter(QStringLiteral("expr"), QStringLiteral("1"));
    statement->setCommand(QStringLiteral("SET"));
    // False is already the value, since the JSON gives no flag and a statement reads as active by
    // default.
    statement->setInactive(false);
    QCOMPARE(doc.history.records().size(), before);
    QCOMPARE(mapChanges.count(), 0);
    QCOMPARE(commandChanges.count(), 0);

    // Command and flag are recorded edits like the parameters.
    nextCluster();
    statement->setCommand(QStringLiteral("CONTROL"));
    statement->setInactive(true);
    // Two records although both edits share a cluster: edits of different properties do not merge
    // with each other.
    QCOMPARE(doc.history.records().size(), before + 2);
    // One step back undoes both edits. The reading lies in the cluster before, so the statement
    // itself survives and can still be asked.
    doc.history.rewindCluster();
    QCOMPARE(statement->command(), QStringLiteral("SET"));
    QCOMPARE(statement->inactive(), false);
}

void tst_Statement::editsOfOneKeyMergeWithinACluster()
{
    ProgramDocument doc;
    // Both keys are read as empty strings, so undo has to lead back to an empty string and not to
    // a missing value.
    Statement *statement
        = doc.append(R"({"command": "SET", "parameters": {"expr": "", "param": ""}})");
    // Without this the edits would share the cluster of the reading, and rewinding them would take
    // the statement away as well.
    nextCluster();
    const qsizetype before = doc.history.records().size();

    // Typing: one record per key and cluster, an edit of another key in between.
    statement->setParameter(QStringLiteral("expr"), QStringLiteral("1"));
    statement->setParameter(QStringLiteral("param"), QStringLiteral("p"));
    statement->setParameter(QStringLiteral("expr"), QStringLiteral("12"));
    statement->setParameter(QStringLiteral("expr"), QStringLiteral("123"));
    // Four edits give two records: "1", "12" and "123" end up in the record of "expr", and "p"
    // gets its own. The edit of "param" in between does not split the typing.
    QCOMPARE(doc.history.records().size(), before + 2);
    // The record of "expr" sits at index before because it was the first edit; the later merges
    // change it in place and do not move it.
    auto *exprRecord = dynamic_cast<QmlPropertyMapChange *>(doc.history.records().at(before));
    QVERIFY(exprRecord);
    QCOMPARE(exprRecord->key, QStringLiteral("expr"));
    QCOMPARE(exprRecord->oldValue, QVariant(QString()));
    // A merged record keeps the old value of its first edit and the new value of its last, so one
    // undo goes from "123" straight to the empty string.
    QCOMPARE(exprRecord->newValue, QVariant(QStringLiteral("123")));

    // The next cluster starts a record of its own.
    nextCluster();
    statement->setParameter(QStringLiteral("expr"), QStringLiteral("1234"));
    QCOMPARE(doc.history.records().size(), before + 3);

    // The first step back only takes "1234" to "123"; the second undoes the whole earlier cluster,
    // both keys together.
    doc.history.rewindCluster();
    QCOMPARE(statement->parameter(QStringLiteral("expr")), QVariant(QStringLiteral("123")));
    doc.history.rewindCluster();
    QCOMPARE(statement->parameter(QStringLiteral("expr")), QVariant(QString()));
    QCOMPARE(statement->parameter(QStringLiteral("param")), QVariant(QString()));
    // Redo moves by one cluster too, so it stops at "123" and does not run on to "1234".
    doc.history.forwardCluster();
    QCOMPARE(statement->parameter(QStringLiteral("expr")), QVariant(QStringLiteral("123")));
    QCOMPARE(statement->parameter(QStringLiteral("param")), QVariant(QStringLiteral("p")));
}

void tst_Statement::objectValuesNeverMerge()
{
    ProgramDocument doc;
    Statement *statement = doc.append(R"({"command": "WHILE", "parameters": {"body": "old"}})");
    nextCluster();
    int firstId = 0;
    int secondId = 0;
    {
        // One dialog's edits: a single cluster, in which only plain values could merge.
        ZelHistory::ClusterGuard cluster(&doc.history);
        // Made without a parent; setParameter() makes the statement its parent. Its creation is
        // recorded before it is assigned, so that redo can re-create it before a record refers to
        // its id.
        auto *first = new Sequence(nullptr, &doc.history);
        first->recordObjectCreated();
        // The id is kept because the pointer goes stale: the next assignment to "body" destroys
        // this sequence.
        firstId = first->objectId();
        statement->setParameter(QStringLiteral("body"), QVariant::fromValue(first));
        auto *second = new Sequence(nullptr, &doc.history);
        second->recordObjectCreated();
        secondId = second->objectId();
        statement->setParameter(QStringLiteral("body"), QVariant::fromValue(second));
        // The old value here is a sequence, so this record must stay separate. Even the plain edit
        // after it does not merge into it, which is why five records are expected and not four.
        statement->setParameter(QStringLiteral("body"), QStringLiteral("text again"));
        statement->setParameter(QStringLiteral("body"), QStringLiteral("text at last"));
    }

    QList<const QmlPropertyMapChange *> records;
    // The creation of the sequences is recorded in the same list, so the loop keeps only changes
    // of this statement's "body".
    for (const ZelHistory::Record *record : doc.history.records()) {
        auto *change = dynamic_cast<const QmlPropertyMapChange *>(record);
        if (change && change->objectId == statement->objectId() && change->key == "body")
            records.append(change);
    }
    // The first record is the reading of the statement.
    QCOMPARE(records.size(), 5);
    // Records name an object by its id and not by its address. The sequence behind the old value
    // is already destroyed here, and a stored pointer to it would dangle.
    QCOMPARE(records.at(2)->oldValue, QVariant::fromValue(ZelObjectId { firstId }));
    QCOMPARE(records.at(2)->newValue, QVariant::fromValue(ZelObjectId { secondId }));
    QCOMPARE(records.at(3)->oldValue, QVariant::fromValue(ZelObjectId { secondId }));
    QCOMPARE(records.at(4)->newValue, QVariant(QStringLiteral("text at last")));

    // The whole cluster undoes in order: every sequence comes back under its id and goes again.
    doc.history.rewindCluster();
    QCOMPARE(statement->parameter(QStringLiteral("body")), QVariant(QStringLiteral("old")));
    // Undoing the cluster also undoes the creation of the sequence, so the id is free again for
    // redo.
    QVERIFY(!doc.history.lookup(firstId));
    doc.history.forwardCluster();
    QCOMPARE(statement->parameter(QStringLiteral("body")),
             QVariant(QStringLiteral("text at last")));
    // After redo both ids are unknown again, because in the final state the text has replaced the
    // sequences.
    QVERIFY(!doc.history.lookup(firstId));
    QVERIFY(!doc.history.lookup(secondId));
}

void tst_Statement::nestedSequenceReplacement_data()
{
    // The two rows differ in what follows the old sequence: an object with an id and a creation
    // record of its own, or a mere string. The old sequence must come back in both cases.
    QTest::addColumn<bool>("byObject");
    QTest::newRow("replaced by a new sequence") << true;
    QTest::newRow("replaced by a plain value") << false;
}

void tst_Statement::nestedSequenceReplacement()
{
    QFETCH(bool, byObject);
    ProgramDocument doc;
    Statement *statement = doc.append(IfWithTwo);
    // A QPointer turns null when its object is destroyed, which makes the destruction testable
    // without touching freed memory.
    QPointer<Sequence> original = sequenceOf(statement, QStringLiteral("then"));
    QVERIFY(original);
    QCOMPARE(original->parent(), statement);
    // This id and the one of the first nested statement are read now, because the replacement
    // destroys both objects.
    const int originalId = original->objectId();
    const int firstStatementId = qobject_cast<ZelObject *>(original->get(0))->objectId();
    nextCluster();

    // Used by the plain row only; the other row builds its value inside the cluster guard.
    QVariant replacement = QStringLiteral("none");
    int replacementId = 0;
    if (byObject) {
        // Making the new sequence belongs to the same edit.
        ZelHistory::ClusterGuard cluster(&doc.history);
        auto *sequence = new Sequence(nullptr, &doc.history);
        sequence->recordObjectCreated();
        replacementId = sequence->objectId();
        statement->setParameter(QStringLiteral("then"), QVariant::fromValue(sequence));
    } else {
        // On its own, the edit and the old sequence's destruction are one undo step.
        statement->setParameter(QStringLiteral("then"), replacement);
    }
    // Destroyed within setParameter() and not deferred: no event loop has run since the edit.
    QVERIFY(original.isNull());
    const QmlPropertyMapChange *record
        = lastParameterRecord(doc.history, statement, QStringLiteral("then"));
    // A failed QVERIFY leaves the test function, so the dereference below is reached only with a
    // record.
    QVERIFY(record);
    QCOMPARE(record->oldValue.value<ZelObjectId>().id, originalId);
    if (byObject)
        QCOMPARE(sequenceOf(statement, QStringLiteral("then"))->parent(), statement);

    // Undo re-creates the old sequence with its statements under their ids, then puts it back.
    doc.history.rewindCluster();
    // Looked up afresh because undo builds a new object; the QPointer to the first instance stays
    // null.
    Sequence *restored = sequenceOf(statement, QStringLiteral("then"));
    QVERIFY(restored);
    QCOMPARE(restored->objectId(), originalId);
    QCOMPARE(restored->parent(), statement);
    QCOMPARE(commandsOf(restored), QStringList({ "SET", "PRINT" }));
    // Nested statements keep their ids as well. Earlier records name them by id and could not be
    // undone further if they came back under new ones.
    QCOMPARE(qobject_cast<ZelObject *>(restored->get(0))->objectId(), firstStatementId);
    QCOMPARE(qobject_cast<Statement *>(restored->get(0))->parameter(QStringLiteral("param")),
             QVariant(QStringLiteral("a")));
    if (byObject)
        QVERIFY(!doc.history.lookup(replacementId));

    // Redo replaces it again; the JSON shows each state.
    doc.history.forwardCluster();
    QVERIFY(!doc.history.lookup(originalId));
    // An object is written under its key with a type suffix, a plain value under the bare key:
    // here "then@zel::Sequence" with an empty array, or "then" with "none".
    const QJsonObject parameters = doc.write(statement).value("parameters").toObject();
    if (byObject) {
        QCOMPARE(sequenceOf(statement, QStringLiteral("then"))->objectId(), replacementId);
        QCOMPARE(parameters.value("then@zel::Sequence"), QJsonValue(QJsonArray()));
    } else {
        QCOMPARE(parameters.value("then"), QJsonValue(QStringLiteral("none")));
    }
    // Undoing a second time shows that the sequence destroyed by redo can be restored just like
    // the first instance.
    doc.history.rewindCluster();
    QCOMPARE(commandsOf(sequenceOf(statement, QStringLiteral("then"))),
             QStringList({ "SET", "PRINT" }));
}

void tst_Statement::replacementWithoutRecordingKeepsTheChild()
{
    // No history: nothing could bring a deleted object back, so it stays until the statement
    // goes.
    auto *statement = new Statement(nullptr, nullptr);
    // Neither a parent nor a history, so the statement takes ownership through setParameter()
    // alone.
    QPointer<Sequence> first = new Sequence(nullptr, nullptr);
    // data() is needed: the variant has to hold the Sequence pointer itself and not the QPointer
    // around it.
    statement->setParameter(QStringLiteral("body"), QVariant::fromValue(first.data()));
    QCOMPARE(first->parent(), statement);
    statement->setParameter(QStringLiteral("body"), QStringLiteral("text"));
    // The counterpart of nestedSequenceReplacement(), where the same edit with a recording history
    // destroys the old sequence.
    QVERIFY(first);
    QCOMPARE(first->parent(), statement);
    // Deleting a QObject deletes its children, so the sequence that is no longer a parameter goes
    // with the statement and does not leak.
    delete statement;
    QVERIFY(first.isNull());
}

void tst_Statement::takeObjectDetaches()
{
    ProgramDocument doc;
    Statement *statement = doc.append(
        R"({"command": "WHILE", "parameters": {"expr": "true", "body@sequence": []}})");
    nextCluster();
    // Only objects can be taken. A plain value gives null and stays where it is: "expr" is still
    // written at the end of the test.
    QCOMPARE(statement->takeObject(QStringLiteral("expr")), nullptr);
    QCOMPARE(statement->takeObject(QStringLiteral("missing")), nullptr);
    // Asking for an unknown key must not add it, which a non-const operator[] on a hash would do.
    QVERIFY(!statement->parameterHash().contains(QStringLiteral("missing")));
    // Read after the calls that find nothing, so the one new record below belongs to taking
    // "body".
    const qsizetype before = doc.history.records().size();

    // The caller owns the taken object, which no longer has a parent. Being declared after doc,
    // the pointer deletes the sequence while its history still exists.
    std::unique_ptr<ZelObject> body(statement->takeObject(QStringLiteral("body")));
    QVERIFY(qobject_cast<Sequence *>(body.get()));
    QCOMPARE(body->parent(), nullptr);
    // Taking leaves an invalid value behind, and invalid values are not written, hence the single
    // key "expr" in the JSON below.
    QVERIFY(!statement->parameter(QStringLiteral("body")).isValid());
    QCOMPARE(doc.history.records().size(), before + 1);
    // The record names the taken sequence by id although that object is still alive, just as it
    // would for a destroyed one.
    QCOMPARE(lastParameterRecord(doc.history, statement, QStringLiteral("body"))
                 ->oldValue.value<ZelObjectId>()
                 .id,
             body->objectId());
    const QJsonObject parameters = doc.write(statement).value("parameters").toObject();
    QCOMPARE(parameters.keys(), QStringList({ "expr" }));
}

void tst_Statement::undoingTheDeletionRestoresTheStatement()
{
    ProgramDocument doc;
    Statement *statement = doc.append(IfWithTwo);
    // True differs from the default, so a restored statement that had lost its flag would be
    // noticed.
    statement->setInactive(true);
    const int id = statement->objectId();
    const int nestedId = sequenceOf(statement, QStringLiteral("then"))->objectId();
    // The full JSON serves as the snapshot: comparing it after undo covers nested statements and
    // parameters that are not checked one by one.
    const QJsonObject before = doc.write(statement);
    nextCluster();

    // Deleted outside any explicit cluster: still one undo step.
    delete statement;
    // Deleting the statement takes its nested sequence along, frees both ids in the history and
    // removes the statement from the root sequence.
    QVERIFY(!doc.history.lookup(id));
    QVERIFY(!doc.history.lookup(nestedId));
    QCOMPARE(doc.root->size(), 0);
    doc.history.rewindCluster();

    // The old pointer is dead after the delete; the id is the only way to the restored instance.
    auto *restored = qobject_cast<Statement *>(doc.history.lookup(id));
    QVERIFY(restored);
    QCOMPARE(doc.root->objects(), QList<QObject *>({ restored }));
    QCOMPARE(restored->command(), QStringLiteral("IF"));
    QCOMPARE(restored->inactive(), true);
    QCOMPARE(sequenceOf(restored, QStringLiteral("then"))->objectId(), nestedId);
    QCOMPARE(doc.write(restored), before);

    doc.history.forwardCluster();
    QVERIFY(!doc.history.lookup(id));
    QCOMPARE(doc.root->size(), 0);
}

void tst_Statement::recordOfAMissingStatementChangesNothing()
{
    ProgramDocument doc;
    Statement *statement = doc.append(R"({"command": "SET", "parameters": {"expr": "1"}})");
    // Gives an id that belongs to an object, but not to a statement.
    auto *sequence = new Sequence(statement, &doc.history);

    // An id that names nothing, and one that names an object of another kind.
    for (const int id : { 4711, sequence->objectId() }) {
        // Built by hand and never added to the history, so apply() alone is under test: object id,
        // key, old value, new value.
        QmlPropertyMapChange record(id, QStringLiteral("expr"), QStringLiteral("1"),
                                    QStringLiteral("2"));
        // An announced message that does not arrive fails the test, so this also demands the
        // warning. One arg(id) fills both places of %1: for 4711 the pattern expects "n: 4711" and
        // "ObjId 4711".
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                QStringLiteral(
                    "^zel::QmlPropertyMapChange::set c: 0 n: %1 zel::QmlPropertyMapChange "
                    "\"expr\" .* ObjId %1 Error: Unknown object or object is NULL$")
                    .arg(id)));
        record.apply(&doc.history);
    }
    QCOMPARE(statement->parameter(QStringLiteral("expr")), QVariant(QStringLiteral("1")));

    // An object id the history does not know is applied as no object.
    QmlPropertyMapChange record(statement->objectId(), QStringLiteral("body"), QVariant(),
                                QVariant::fromValue(ZelObjectId { 4711 }));
    // Expected to set the key all the same: "body" then exists in the hash, but its value holds no
    // object.
    record.apply(&doc.history);
    QVERIFY(statement->parameterHash().contains(QStringLiteral("body")));
    QCOMPARE(Statement::heldObject(statement->parameter(QStringLiteral("body"))), nullptr);
}

void tst_Statement::implicitHeightTakesPositiveValues_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("expected");
    QTest::newRow("positive") << 42.5 << 42.5;
    QTest::newRow("zero") << 0.0 << 10.0;
    QTest::newRow("negative") << -3.0 << 10.0;
    // Comparisons with NaN are false, so a test such as height <= 0 would let it through; this row
    // demands that it is refused like zero.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 10.0;
}

void tst_Statement::implicitHeightTakesPositiveValues()
{
    QFETCH(double, height);
    QFETCH(double, expected);
    Statement statement(nullptr, nullptr);
    // Set before the spy exists, so this first change is not counted.
    statement.setImplicitHeight(10.0);
    QSignalSpy changes(&statement, &Statement::implicitHeightChanged);
    statement.setImplicitHeight(height);
    QCOMPARE(statement.implicitHeight(), expected);
    // A refused height keeps 10 and stays silent, while 42.5 gives exactly one signal. Comparing
    // doubles for equality is sound here because the table uses the same literal 10.0.
    QCOMPARE(changes.count(), expected == 10.0 ? 0 : 1);
}

void tst_Statement::writesJson()
{
    ProgramDocument doc;
    Statement *statement = doc.append(
        R"({"command": "POPUP", "section": "popup", "parameters": {"title": "T",
                "popupMode": 1, "body@sequence": [{"command": "COMMENT"}],
                "options": {"a": [1, 2]}}})");
    // An invalid value is a parameter without content; it must be missing from the keys compared
    // below.
    statement->setParameter(QStringLiteral("unset"), QVariant());

    const QJsonObject json = doc.write(statement);
    QCOMPARE(json.value("@type"), QJsonValue(QStringLiteral("zel::Statement")));
    QCOMPARE(json.value("command"), QJsonValue(QStringLiteral("POPUP")));
    QCOMPARE(json.value("section"), QJsonValue(QStringLiteral("popup")));
    QCOMPARE(json.value("inactive"), QJsonValue(false));
    const QJsonObject parameters = json.value("parameters").toObject();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order and not
    // in that of the input.
    QCOMPARE(parameters.keys(),
             QStringList({ "body@zel::Sequence", "options", "popupMode", "title" }));
    QCOMPARE(parameters.value("options"), parseJson(R"({"a": [1, 2]})"));
    const QJsonArray body = parameters.value("body@zel::Sequence").toArray();
    QCOMPARE(body.size(), 1);
    QCOMPARE(body.at(0).toObject().value("command"), QJsonValue(QStringLiteral("COMMENT")));
    QCOMPARE(body.at(0).toObject().value("@type"), QJsonValue(QStringLiteral("zel::Statement")));

    // No section, no key; the flag always.
    Statement plain(nullptr, nullptr);
    // A statement without a history can be written too, and its empty parameters still appear, as
    // an empty object.
    const QJsonObject plainJson = doc.write(&plain);
    QVERIFY(!plainJson.contains("section"));
    QCOMPARE(plainJson.value("inactive"), QJsonValue(false));
    QCOMPARE(plainJson.value("parameters"), QJsonValue(QJsonObject()));

    // What is written reads back the same.
    ProgramDocument other;
    // Read into a document with its own history, so the equality below also shows that the JSON
    // carries nothing tied to the first document, such as object ids.
    Statement *copy = other.append(QJsonDocument(json).toJson());
    QCOMPARE(other.write(copy), json);
}

void tst_Statement::readsOlderData_data()
{
    // An empty debugLine means that no upgrade message is announced for the row.
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<QString>("debugLine");

    // Two upgrades work in a chain: VAR becomes INPUT, and as version 3 also lies below 6, the
    // plain text Temperature becomes the quoted expression "Temperature". The missing unit is
    // filled in with an empty string.
    QTest::newRow("VAR below 4 is INPUT with a quoted description")
        << 3 << QByteArray(R"({"command": "VAR", "parameters": {"desc": "Temperature"}})")
        << "INPUT" << QByteArray(R"({"desc": "\"Temperature\"", "unit": ""})") << QString();
    QTest::newRow("VAR from 4 on stays")
        << 4 << QByteArray(R"({"command": "VAR", "parameters": {"param": "v"}})") << "VAR"
        << QByteArray(R"({"param": "v"})") << QString();
    // A missing description becomes two quote characters, an expression for the empty text, and
    // not an empty parameter. The unit that is present stays.
    QTest::newRow("INPUT below 6 quotes a missing description")
        << 5 << QByteArray(R"({"command": "INPUT", "parameters": {"unit": "bar"}})") << "INPUT"
        << QByteArray(R"({"desc": "\"\"", "unit": "bar"})") << QString();
    // From 6 on the description already is an expression and quoting it would turn it into text;
    // only the missing unit is still added.
    QTest::newRow("INPUT from 6 on keeps the description")
        << 6 << QByteArray(R"({"command": "INPUT", "parameters": {"desc": "d + 'x'"}})") << "INPUT"
        << QByteArray(R"({"desc": "d + 'x'", "unit": ""})") << QString();
    // The series type decides the new command and remains among the parameters.
    QTest::newRow("ANNOTATE below 11")
        << 10 << QByteArray(R"({"command": "ANNOTATE", "parameters": {"seriesType": 1}})")
        << "ANNOTATE_VERTICAL" << QByteArray(R"({"seriesType": 1})") << QString();
    QTest::newRow("ANNOTATE at 11 stays") << 11 << QByteArray(R"({"command": "ANNOTATE"})")
                                          << "ANNOTATE" << QByteArray("{}") << QString();
    // This upgrade depends on the missing key and not on the version, so it also applies at 11.
    QTest::newRow("CONTROL without mode")
        << 11 << QByteArray(R"({"command": "CONTROL", "parameters": {"expr": "5"}})") << "CONTROL"
        << QByteArray(R"({"expr": "5", "mode": "SETPOINT"})")
        << "[automation] Upgrading CONTROL command";
    QTest::newRow("CONTROL with mode")
        << 11 << QByteArray(R"({"command": "CONTROL", "parameters": {"mode": "IDLE"}})")
        << "CONTROL" << QByteArray(R"({"mode": "IDLE"})") << QString();
    // The missing appendTimestamp marks the older form. Both parameters are then set anew, so the
    // given 'run' is replaced; the next row shows it kept when the key is present.
    QTest::newRow("LOG START without appendTimestamp")
        << 11 << QByteArray(R"({"command": "LOG START", "parameters": {"expr": "'run'"}})")
        << "LOG START" << QByteArray(R"({"expr": "\"log_\"", "appendTimestamp": true})")
        << "[automation] Upgrading LOG START command";
    QTest::newRow("LOG START with appendTimestamp")
        << 11 << QByteArray(R"({"command": "LOG START", "parameters": {"expr": "'run'",
                             "appendTimestamp": false}})")
        << "LOG START" << QByteArray(R"({"expr": "'run'", "appendTimestamp": false})") << QString();
    // "what" is derived from "others": true gives "other_programs", and a missing flag gives
    // "program" in the next row.
    QTest::newRow("STOP others") << 11
                                 << QByteArray(
                                        R"({"command": "STOP", "parameters": {"others": true}})")
                                 << "STOP"
                                 << QByteArray(R"({"others": true, "what": "other_programs"})")
                                 << QString();
    QTest::newRow("STOP without others") << 11 << QByteArray(R"({"command": "STOP"})") << "STOP"
                                         << QByteArray(R"({"what": "program"})") << QString();
    // An existing "what" wins: "callers" stays although "others" is true.
    QTest::newRow("STOP with what")
        << 11
        << QByteArray(R"({"command": "STOP", "parameters": {"others": true, "what": "callers"}})")
        << "STOP" << QByteArray(R"({"others": true, "what": "callers"})") << QString();
    QTest::newRow("BUBBLEPOINT without flowSource")
        << 11 << QByteArray(R"({"command": "BUBBLEPOINT", "parameters": {"flow": "f"}})")
        << "BUBBLEPOINT" << QByteArray(R"({"flow": "f", "flowSource": 0})") << QString();
    QTest::newRow("BUBBLEPOINT with flowSource")
        << 11 << QByteArray(R"({"command": "BUBBLEPOINT", "parameters": {"flowSource": 2}})")
        << "BUBBLEPOINT" << QByteArray(R"({"flowSource": 2})") << QString();
    QTest::newRow("HTTP method upper case")
        << 11 << QByteArray(R"({"command": "HTTP", "parameters": {"httpmethod": "post"}})")
        << "HTTP" << QByteArray(R"({"httpmethod": "POST"})") << QString();
    // The method is added as an empty string when it is missing, so the key exists after reading
    // in either case.
    QTest::newRow("HTTP without method") << 11 << QByteArray(R"({"command": "HTTP"})") << "HTTP"
                                         << QByteArray(R"({"httpmethod": ""})") << QString();
}

void tst_Statement::readsOlderData()
{
    QFETCH(int, version);
    QFETCH(QByteArray, json);
    QFETCH(QString, command);
    QFETCH(QByteArray, parameters);
    QFETCH(QString, debugLine);

    // Messages have to be announced before append(), since the upgrade reports while it reads.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debugLine));
    // Reacts to warnings only, so an upgrade note has to be a debug message to pass.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[automation\\] Upgrading")));
    ProgramDocument doc;
    Statement *statement = doc.append(json, version);
    QCOMPARE(statement->command(), command);
    // Compares parsed JSON, so neither the order of the keys nor the spacing in the table matters.
    QCOMPARE(doc.write(statement).value("parameters"), parseJson(parameters));

    // Reading into a recording history makes the whole statement one undo step.
    doc.history.rewindCluster();
    QCOMPARE(doc.root->size(), 0);
}

void tst_Statement::malformedStatements_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("nestedKey");
    // Checked only when nestedKey is set; the 0 in the other rows is a filler.
    QTest::addColumn<int>("nestedSize");

    // The directory macro is a string literal that the compiler joins with the path, which is why
    // no operator stands between them.
    const QString dir = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/statement/");
    // Warnings are regular expressions, so the brackets of the log category need escaping.
    QTest::newRow("unknown type in parameters")
        << dir + "unknown-type-parameter.json"
        << "SET" << QStringList({ "expr" })
        << QStringList({ "^\\[automation\\] The statement parameter thing of type "
                         "zel::NoSuchThing is not read" })
        << QString() << 0;
    QTest::newRow("parameters as an array")
        << dir + "parameters-array.json"
        << "SET" << QStringList() << QStringList() << QString() << 0;
    // An object where an array belongs still gives a sequence under "then", only an empty one.
    QTest::newRow("sequence as an object")
        << dir + "sequence-object.json"
        << "IF" << QStringList({ "expr", "then" }) << QStringList() << "then" << 0;
    QTest::newRow("missing keys") << dir + "missing-keys.json"
                                  << "" << QStringList() << QStringList() << QString() << 0;
    QTest::newRow("statement as an array") << dir + "statement-array.json"
                                           << "" << QStringList() << QStringList() << QString() << 0;
    // The refused object is left out and reading goes on: the body keeps its one statement.
    QTest::newRow("foreign object in a sequence")
        << dir + "foreign-in-sequence.json"
        << "WHILE" << QStringList({ "body" })
        << QStringList({ "^zel::JsonContext::constructFromJson Refused type \"zel::Sequence\" "
                         "where zel::Statement is expected$" })
        << "body" << 1;
    // Only sequences are built from a statement's parameters: a program or a parameter named
    // there is left out before it is made, and the sequence beside them is still read.
    QTest::newRow("foreign types in parameters")
        << dir + "foreign-parameter-types.json"
        << "SET" << QStringList({ "body", "expr" })
        << QStringList({ "^\\[automation\\] The statement parameter x@zel::Program of type "
                         "zel::Program is not read",
                         "^\\[automation\\] The statement parameter param of type "
                         "zel::Parameter is not read" })
        << "body" << 1;
    // A command of the wrong type reads as an empty one, like a missing command.
    QTest::newRow("wrong value types")
        << dir + "wrong-value-types.json"
        << "" << QStringList({ "expr" }) << QStringList() << QString() << 0;
}

void tst_Statement::malformedStatements()
{
    QFETCH(QString, file);
    QFETCH(QString, command);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, warnings);
    QFETCH(QString, nestedKey);
    QFETCH(int, nestedSize);

    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(file));
    // Each listed warning must arrive, or the row fails.
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    ProgramDocument doc;
    Statement *statement = doc.append(input.readAll());
    QVERIFY(statement);
    QCOMPARE(statement->command(), command);
    // A hash has no fixed key order, so the keys are sorted here and the table has to list them in
    // sorted order.
    QStringList actual = statement->parameterHash().keys();
    actual.sort();
    QCOMPARE(actual, keys);
    // Nested sequences read from broken data are still sequences, holding only statements.
    if (!nestedKey.isEmpty()) {
        Sequence *nested = sequenceOf(statement, nestedKey);
        QVERIFY(nested);
        QCOMPARE(nested->size(), nestedSize);
    }
    QCOMPARE(statement->inactive(), false);
    // Nothing but sequences (and the statements inside them) was made from the text.
    const QList<QObject *> made = statement->findChildren<QObject *>();
    // findChildren() searches recursively by default, so objects inside nested sequences are
    // covered. The property map is allowed because the statement makes it itself and not from the
    // text.
    for (QObject *object : made) {
        QVERIFY2(qobject_cast<Sequence *>(object) || qobject_cast<Statement *>(object)
                         || qobject_cast<QQmlPropertyMap *>(object),
                 object->metaObject()->className());
    }
}

// Runs with a QCoreApplication, so the test needs no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_Statement)
#include "tst_statement.moc"
