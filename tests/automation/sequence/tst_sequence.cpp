/*
 * Tests Sequence, the statement list of a program, for ownership, JSON reading and writing,
 * replacement by one EVAL, and the walk through nested bodies. The larger tests fill the root of a
 * ProgramDocument from JSON, act on it, and compare either the commands or the JSON written back.
 * The undo test also depends on object ids, which lead to an object through the history after the
 * pointer to it has become useless.
 */
#include "../automationtestsupport.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using namespace automationtest;

namespace {

// Every member has to be a Statement, because the cast is dereferenced without a check.
QStringList commandsOf(const Sequence *sequence)
{
    QStringList commands;
    for (QObject *member : sequence->objects())
        commands.append(qobject_cast<Statement *>(member)->command());
    return commands;
}

} // namespace

class tst_Sequence : public QObject
{
    Q_OBJECT

private slots:
    void init() { setTime(1000.0); }
    void cleanupTestCase() { TimeBase::resetTestClock(); }

    void holdsAndOwnsStatements();
    void jsonRoundTrip();
    void replaceWithEvalIsOneUndoStep();
    void visitIsPreOrder();
};

void tst_Sequence::holdsAndOwnsStatements()
{
    Sequence sequence(nullptr, nullptr);
    QCOMPARE(sequence.typeHint(), QStringLiteral("zel::Statement"));
    QVERIFY(sequence.objectOwnership());
    // The QPointer turns null when the statement is deleted. No event loop runs in between, so the
    // check after remove(0) passes only if the list deletes its member at once.
    QPointer<Statement> statement = new Statement(nullptr, nullptr);
    sequence.append(statement);
    QCOMPARE(statement->parent(), &sequence);
    sequence.remove(0);
    QVERIFY(statement.isNull());
}

void tst_Sequence::jsonRoundTrip()
{
    ProgramDocument doc;
    JsonContext context(&doc.registry);
    // The nested type appears in a short and a full spelling, and most fields are left out.
    // Writing gives the full name and fills in defaults such as "inactive": false.
    const QJsonValue json = parseJson(R"([
        {"command": "SET", "parameters": {"param": "a", "expr": "1"}},
        {"command": "IF", "parameters": {"expr": "a", "then@sequence": [{"command": "PRINT"}]}},
        {"command": "WHILE", "parameters": {"body@zel::Sequence": []}, "inactive": true}])");
    context.fromJson(doc.root, json);
    QCOMPARE(commandsOf(doc.root), QStringList({ "SET", "IF", "WHILE" }));
    for (QObject *member : doc.root->objects())
        QCOMPARE(member->parent(), doc.root);

    // An owning list writes its statements whole, each with its type.
    const QJsonArray written = context.toJson(doc.root).toArray();
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0).toObject().value("@type"), QJsonValue(QStringLiteral("zel::Statement")));
    QCOMPARE(written.at(1).toObject().value("parameters").toObject().value("then@zel::Sequence"),
             parseJson(R"([{"@type": "zel::Statement", "command": "PRINT", "inactive": false,
                            "parameters": {}}])"));
    QCOMPARE(written.at(2).toObject().value("inactive"), QJsonValue(true));

    ProgramDocument other;
    JsonContext otherContext(&other.registry);
    // The second pass compares with the written JSON, not with the input, which differs in
    // spelling and omitted fields. Reading and writing again must change nothing more.
    otherContext.fromJson(other.root, written);
    QCOMPARE(otherContext.toJson(other.root), QJsonValue(written));
}

void tst_Sequence::replaceWithEvalIsOneUndoStep()
{
    ProgramDocument doc;
    doc.append(R"({"command": "SET", "parameters": {"expr": "1"}})");
    doc.append(R"({"command": "WHILE", "parameters": {"body@sequence": [{"command": "PRINT"}]}})");
    doc.append(R"({"command": "COMMENT", "parameters": {"desc": "c"}})");
    // Ids are kept instead of pointers, since the replacement destroys these statements and undo
    // has to bring them back under the same ids.
    QList<int> ids;
    for (QObject *member : doc.root->objects())
        ids.append(qobject_cast<ZelObject *>(member)->objectId());
    JsonContext context(&doc.registry);
    const QJsonValue original = context.toJson(doc.root);
    // Ends the cluster that built the list; otherwise the rewind below would take back the three
    // statements as well.
    nextCluster();

    QSignalSpy resets(doc.root, &ZelList::resetEnd);
    doc.root->replaceWithEval(QStringLiteral("var a = 1;\nprint(a);"));
    // Views see one reset, not three removals and an insertion.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(doc.root->size(), 1);
    auto *eval = qobject_cast<Statement *>(doc.root->get(0));
    QCOMPARE(eval->command(), QStringLiteral("EVAL"));
    QCOMPARE(eval->parameter(QStringLiteral("script")),
             QVariant(QStringLiteral("var a = 1;\nprint(a);")));
    QCOMPARE(eval->parent(), doc.root);
    for (int id : std::as_const(ids))
        QVERIFY(!doc.history.lookup(id));
    // Read while the EVAL still exists; the rewind destroys it, so the pointer must not be used
    // after that.
    const int evalId = eval->objectId();

    doc.history.rewindCluster();
    QCOMPARE(commandsOf(doc.root), QStringList({ "SET", "WHILE", "COMMENT" }));
    for (qsizetype i = 0; i < ids.size(); ++i)
        QCOMPARE(doc.root->get(int(i)), doc.history.lookup(ids.at(i)));
    QCOMPARE(context.toJson(doc.root), original);
    QVERIFY(!doc.history.lookup(evalId));

    doc.history.forwardCluster();
    QCOMPARE(commandsOf(doc.root), QStringList({ "EVAL" }));
    // The EVAL is fetched from the list again, because the redo has made it anew.
    QCOMPARE(qobject_cast<Statement *>(doc.root->get(0))->parameter(QStringLiteral("script")),
             QVariant(QStringLiteral("var a = 1;\nprint(a);")));
    // A second undo after the redo has to reach the same state, so redoing must not use up or
    // alter the recorded step.
    doc.history.rewindCluster();
    QCOMPARE(context.toJson(doc.root), original);
}

void tst_Sequence::visitIsPreOrder()
{
    ProgramDocument doc;
    JsonContext context(&doc.registry);
    // D sits inside B and holds E, so E has to come after D and before F. The empty body of G adds
    // nothing and must not stop the walk.
    context.fromJson(doc.root, parseJson(R"([
        {"command": "A"},
        {"command": "B", "parameters": {"then@sequence": [
            {"command": "C"},
            {"command": "D", "parameters": {"body@sequence": [{"command": "E"}]}},
            {"command": "F"}]}},
        {"command": "G", "parameters": {"body@sequence": []}}])"));

    QStringList visited;
    doc.root->visit([&](Statement *statement) { visited.append(statement->command()); });
    QCOMPARE(visited, QStringList({ "A", "B", "C", "D", "E", "F", "G" }));

    // The walk tolerates edits by the visitor, as toggling the inactive flag of a selection does.
    doc.root->visit([](Statement *statement) { statement->setInactive(true); });
    int inactive = 0;
    doc.root->visit([&](Statement *statement) { inactive += statement->inactive() ? 1 : 0; });
    // Three root statements, three in the body of B and one in that of D make 7, so the walk that
    // set the flags missed none.
    QCOMPARE(inactive, 7);
}

// Nothing here touches the clipboard or a window, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(tst_Sequence)
#include "tst_sequence.moc"
