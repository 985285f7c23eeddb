/*
 * Drives StatementTreeSelection against a small program and checks rows, sequence, cursor,
 * notifications, clipboard JSON and undo. Tree is the shared fixture: it fills a program from JSON
 * and takes the selection object from the engine's singleton stack, so a test edits through the
 * root sequence or the selection and reads the outcome back with range() and scripts(). A
 * selection is one contiguous span of rows in one sequence, and its cursor is separate state. Undo
 * tests rewind the history of the program that was edited, one cluster at a time. Several
 * fragments are meant to warn, so those messages are announced before the call that causes them.
 */
#include "../programtestsupport.h"

#include "zel/automation/program.h"
#include "zel/automation/statementtreeselection.h"
#include "zel/serialize/zelhistory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using programtest::Programs;

// A program of `count` EVALs with the scripts "0", "1", ...; statement 3 and 5 hold a WHILE
// body of two EVALs.
struct Tree : Programs
{
    // Loads the statements as one JSON array, so the tests start from a filled sequence. Any count
    // up to 3 gives a flat list, as Tree(2) gives only "0" and "1"; the nested bodies need rows 3
    // and 5.
    explicit Tree(int count = 8)
    {
        program = Programs::program(QStringLiteral("P"));
        QJsonArray statements;
        for (int i = 0; i < count; ++i) {
            QJsonObject parameters{{"script", QString::number(i)}};
            QJsonObject statement{{"command", "EVAL"}, {"parameters", parameters}};
            if (i == 3 || i == 5) {
                QJsonArray body;
                for (int j = 0; j < 2; ++j)
                    body.append(QJsonObject{{"command", "EVAL"},
                                            {"parameters", QJsonObject{{"script", "n"}}}});
                // The type after the @ says what to build from the array; bodyOf() later asks for
                // the parameter as plain "body".
                statement = QJsonObject{{"command", "WHILE"},
                                        {"parameters", QJsonObject{{"expr", "0"},
                                                                   {"body@sequence", body}}}};
            }
            statements.append(statement);
        }
        program->sequenceFromJson(statements);
        selection = QmlSingletonStack::get(&engine)->instance<StatementTreeSelection>(
                "zel.automation", "StatementTreeSelection");
    }
    Sequence *root() const { return program->sequence(); }
    Statement *at(int i) const { return qobject_cast<Statement *>(root()->get(i)); }
    // Callers dereference the result unchecked, so i has to be the row of a WHILE: 3 or 5 in a
    // default tree that has not been edited.
    Sequence *bodyOf(int i) const
    {
        return qobject_cast<Sequence *>(Statement::heldObject(at(i)->parameter("body")));
    }
    // The scripts of the root sequence, a WHILE as "W".
    QStringList scripts() const
    {
        QStringList out;
        for (int i = 0; i < root()->size(); ++i)
            out.append(at(i)->command() == QLatin1String("WHILE")
                               ? QStringLiteral("W")
                               : at(i)->parameter("script").toString());
        return out;
    }
    // The raw rows, valid or not. An empty selection can read as (-1, -1), as a last row below the
    // first such as (6, 5), or even as (0, 0) once its sequence is gone, so a test of emptiness
    // has to ask valid().
    QPair<int, int> range() const { return {selection->firstIndex(), selection->lastIndex()}; }

    Program *program = nullptr;
    StatementTreeSelection *selection = nullptr;
};

class tst_StatementSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void createdThroughTheSingletonStack();
    void notifiesInOrderAndValidOnlyOnFlips();
    void selectionOperations();
    void followsInsertionsAndRemovals();
    void removeIsOneUndoStep();
    void copyPasteThroughTheClipboard();
    void pasteRefusesWhatIsNoStatement();
    void pasteOfManyIsOneUndoStep();
    void pasteWithoutHistoryWarns();
    void toggleInactiveReachesNestedBodies();
    void canMove();
    void destroyedSequences();
    void cursorOutlivesTheSelectionsSequence_data();
    void cursorOutlivesTheSelectionsSequence();
};

void tst_StatementSelection::createdThroughTheSingletonStack()
{
    Tree tree;
    QVERIFY(tree.selection);
    QVERIFY(!tree.selection->parent());
    QCOMPARE(tree.selection->sequence(), nullptr);
    QCOMPARE(tree.range(), qMakePair(-1, -1));
    // Unlike the selected rows, the cursor index starts at 0, so it does not tell whether a cursor
    // sequence is set.
    QCOMPARE(tree.selection->cursorIndex(), 0);
    QVERIFY(!tree.selection->valid());
    // A second request on the same engine has to give the same object, otherwise two users of the
    // singleton would each see their own selection.
    QCOMPARE(QmlSingletonStack::get(&tree.engine)->instance<StatementTreeSelection>(
                     "zel.automation", "StatementTreeSelection"),
             tree.selection);
}

void tst_StatementSelection::notifiesInOrderAndValidOnlyOnFlips()
{
    Tree tree;
    StatementTreeSelection *s = tree.selection;
    QStringList order;
    // The notifications by name, in emission order.
    connect(s, &StatementTreeSelection::sequenceChanged, this, [&] { order << "sequence"; });
    connect(s, &StatementTreeSelection::firstIndexChanged, this, [&] { order << "first"; });
    connect(s, &StatementTreeSelection::lastIndexChanged, this, [&] { order << "last"; });
    connect(s, &StatementTreeSelection::cursorSequenceChanged, this, [&] { order << "cursor"; });
    connect(s, &StatementTreeSelection::cursorIndexChanged, this, [&] { order << "cursorIndex"; });
    connect(s, &StatementTreeSelection::validChanged, this, [&] { order << "valid"; });

    // From no selection to row 2 the sequence and both ends change, and validity is announced
    // last, when the rows are already in place. The cursor signals stay out: selecting does not
    // move the cursor.
    s->selectOne(tree.at(2), 2);
    QCOMPARE(order, QStringList({"sequence", "first", "last", "valid"}));
    order.clear();
    // Rows go from (2, 2) to (2, 4), so only the last row is reported; the selection was valid
    // before and still is.
    s->extendSelection(tree.at(4), 4);
    QCOMPARE(order, QStringList({"last"}));
    order.clear();
    // Selecting in another sequence: back to none first, then the new rows.
    s->selectOne(qobject_cast<Statement *>(tree.bodyOf(3)->get(1)), 1);
    // The first three entries are the drop of the old rows, the other four the new selection.
    // Validity falls as soon as the first row is reset, so it flips twice here although the
    // selection is valid before and after the call.
    QCOMPARE(order, QStringList({"first", "valid", "last", "sequence", "first", "last",
                                 "valid"}));
    order.clear();
    s->selectOne(tree.at(6), 6);
    s->toggleSelection(tree.at(6), 6);
    QVERIFY(!s->valid());
    // Toggling off the sole selected row pulls the last row to 5 and leaves the first at 6. The
    // selection is empty because last is below first, not because the rows went back to -1.
    QCOMPARE(tree.range(), qMakePair(6, 5));
    // Three flips since the last clear: off and on again while selectOne changes from the nested
    // body to the root, then off through the toggle.
    QCOMPARE(order.count("valid"), 3);
    order.clear();
    // Each setter is called twice with the same value and may notify once. A repeated signal would
    // make bindings run again for nothing.
    s->setCursorSequence(tree.root());
    s->setCursorSequence(tree.root());
    s->setCursorIndex(3);
    s->setCursorIndex(3);
    QCOMPARE(order, QStringList({"cursor", "cursorIndex"}));
}

void tst_StatementSelection::selectionOperations()
{
    Tree tree;
    StatementTreeSelection *s = tree.selection;
    s->selectOne(tree.at(3), 3);
    // A row above the first moves the first row, any other row here moves the last. So 3 becomes
    // (1, 3), then (1, 5), and extending to 2 inside the range shortens it to (1, 2). Row 3, where
    // the selection began, is not kept as a fixed anchor.
    s->extendSelection(tree.at(1), 1);
    QCOMPARE(tree.range(), qMakePair(1, 3));
    s->extendSelection(tree.at(5), 5);
    QCOMPARE(tree.range(), qMakePair(1, 5));
    s->extendSelection(tree.at(2), 2);
    QCOMPARE(tree.range(), qMakePair(1, 2));
    // Statements of another sequence are ignored while the selection is valid.
    auto *nested = qobject_cast<Statement *>(tree.bodyOf(3)->get(0));
    s->extendSelection(nested, 0);
    s->select(nested, 0);
    s->toggleSelection(nested, 0);
    QCOMPARE(tree.range(), qMakePair(1, 2));
    QCOMPARE(s->sequence(), tree.root());

    // Each pair is the toggled row and the range expected from (2, 4). Toggling an end row drops
    // it, toggling a direct neighbour adds it, and row 7 is ignored because taking it would leave
    // a gap in the range.
    const QList<QPair<int, QPair<int, int>>> toggles = {
            {4, {2, 3}}, {2, {3, 4}}, {5, {2, 5}}, {1, {1, 4}}, {7, {2, 4}}};
    for (const auto &toggle : toggles) {
        // selectOne discards the result of the previous round, and select then stretches the range
        // to (2, 4) again.
        s->selectOne(tree.at(2), 2);
        s->select(tree.at(4), 4);
        s->toggleSelection(tree.at(toggle.first), toggle.first);
        QCOMPARE(tree.range(), toggle.second);
    }
    // select keeps its anchor: a row above it empties the selection, and the next select
    // starts afresh.
    s->selectOne(tree.at(4), 4);
    s->select(tree.at(2), 2);
    QVERIFY(!s->valid());
    s->select(tree.at(6), 6);
    // The old anchor 4 is forgotten; with it the range would be (4, 6).
    QCOMPARE(tree.range(), qMakePair(6, 6));

    s->selectAll(tree.root());
    QCOMPARE(tree.range(), qMakePair(0, 7));
    QVERIFY(s->valid());
    // This list is a local that dies before the tree does, and the clear() below makes the
    // selection let go of it while it still exists.
    Sequence empty(nullptr, tree.program->history());
    s->selectAll(&empty);
    QVERIFY(!s->valid());
    s->clear();
    QCOMPARE(s->sequence(), nullptr);
    QCOMPARE(tree.range(), qMakePair(-1, -1));
}

void tst_StatementSelection::followsInsertionsAndRemovals()
{
    // The selection starts as (2, 4) each time. An insert at 0 shifts both ends, one at 3 lands
    // inside and becomes part of the selection, and one at 5 lies just behind the last row and
    // changes nothing.
    const QList<QPair<int, QPair<int, int>>> inserts = {{0, {3, 5}}, {3, {2, 5}}, {5, {2, 4}}};
    for (const auto &insert : inserts) {
        // A new tree for each case, since the edit of the previous one would shift the starting
        // rows.
        Tree tree;
        tree.selection->selectOne(tree.at(2), 2);
        tree.selection->select(tree.at(4), 4);
        tree.root()->insert(insert.first, new Statement(nullptr, tree.program->history()));
        QCOMPARE(tree.range(), insert.second);
    }
    // From (2, 4) again: removing row 0 shifts both ends up, removing row 3 takes one row out of
    // the range, and removing row 6 lies behind it.
    const QList<QPair<int, QPair<int, int>>> removals = {{0, {1, 3}}, {3, {2, 3}}, {6, {2, 4}}};
    for (const auto &removal : removals) {
        Tree tree;
        tree.selection->selectOne(tree.at(2), 2);
        tree.selection->select(tree.at(4), 4);
        tree.root()->remove(removal.first);
        QCOMPARE(tree.range(), removal.second);
    }
    // Without a selection nothing moves; a move leaves the rows as they are.
    Tree tree;
    // The sequence is set but no rows are, so the removal has to leave -1 alone and not count it
    // down to -2.
    tree.selection->setSequence(tree.root());
    tree.root()->remove(0);
    QCOMPARE(tree.range(), qMakePair(-1, -1));
    tree.selection->selectOne(tree.at(2), 2);
    // The selected statement slides up to row 1 while the range stays at 2. The selection keeps
    // row numbers here, so after a move it covers a different statement.
    tree.root()->move(0, 5);
    QCOMPARE(tree.range(), qMakePair(2, 2));
}

void tst_StatementSelection::removeIsOneUndoStep()
{
    Tree tree;
    const QStringList before = tree.scripts();
    tree.selection->selectOne(tree.at(2), 2);
    tree.selection->select(tree.at(4), 4);
    // Takes rows 2 to 4, the WHILE among them, and then lets go of the sequence, since the
    // selected rows no longer exist.
    tree.selection->remove();
    QCOMPARE(tree.scripts(), QStringList({"0", "1", "W", "6", "7"}));
    QVERIFY(!tree.selection->valid());
    QCOMPARE(tree.selection->sequence(), nullptr);
    // One rewind brings back the three statements together and leaves the loading of the tree
    // untouched, so the removal is a cluster of its own.
    tree.program->history()->rewindCluster();
    QCOMPARE(tree.scripts(), before);
    // An invalid selection removes nothing.
    tree.selection->remove();
    QCOMPARE(tree.scripts(), before);
}

void tst_StatementSelection::copyPasteThroughTheClipboard()
{
    Tree tree;
    // With nothing selected the result is JSON null and not an empty array, which paste() in turn
    // takes as nothing to do.
    QCOMPARE(tree.selection->copy(), QJsonValue(QJsonValue::Null));
    tree.selection->selectOne(tree.at(1), 1);
    tree.selection->select(tree.at(3), 3);
    const QJsonValue copied = tree.selection->copy();
    QVERIFY(copied.isArray());
    QCOMPARE(copied.toArray().size(), 3);
    QCOMPARE(copied[0]["@type"].toString(), QStringLiteral("zel::Statement"));
    QCOMPARE(tree.range(), qMakePair(1, 3));

    // Through the clipboard under the editor's formats.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership in setMimeData(), so this object must not be deleted here.
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x.zel.statement-sequence"),
                  QJsonDocument(copied.toArray()).toJson(QJsonDocument::Compact));
    // The second format carries a single statement as an object, here the WHILE from row 3.
    // paste() takes both shapes, an array or one object.
    mime->setData(QStringLiteral("application/x.zel.statement+json"),
                  QJsonDocument(copied[2].toObject()).toJson(QJsonDocument::Compact));
    clipboard->setMimeData(mime);
    const QMimeData *read = clipboard->mimeData();
    QVERIFY(read);
    const QJsonDocument sequence = QJsonDocument::fromJson(
            read->data(QStringLiteral("application/x.zel.statement-sequence")));
    const QJsonDocument single = QJsonDocument::fromJson(
            read->data(QStringLiteral("application/x.zel.statement+json")));

    // The target is another program with its own history. The undo steps below belong to the
    // target's history, not to that of the program copied from.
    Programs others;
    Program *target = others.program(QStringLiteral("Q"), {QStringLiteral("a")});
    tree.selection->paste(target->sequence(), 0, sequence.array());
    // The first paste made the target four statements long, so index 4 appends behind "a".
    tree.selection->paste(target->sequence(), 4, single.object());
    QStringList got;
    for (QObject *object : target->sequence()->objects()) {
        auto *statement = qobject_cast<Statement *>(object);
        got << statement->command() + QLatin1Char(':') + statement->parameter("script").toString();
        // A pasted statement has to be owned by the sequence it arrives in.
        QCOMPARE(statement->parent(), target->sequence());
    }
    QCOMPARE(got, QStringList({"EVAL:1", "EVAL:2", "WHILE:", "EVAL:a", "WHILE:"}));
    auto *pasted = qobject_cast<Statement *>(target->sequence()->get(2));
    // The nested body travels inside the copied JSON, so the pasted WHILE comes with its own two
    // statements.
    auto *body = qobject_cast<Sequence *>(Statement::heldObject(pasted->parameter("body")));
    QVERIFY(body);
    QCOMPARE(body->size(), 2);
    // Each paste is one cluster: the first rewind takes back the single WHILE, from 5 to 4, the
    // second the three statements together, from 4 to 1.
    target->history()->rewindCluster();
    QCOMPARE(target->sequence()->size(), 4);
    target->history()->rewindCluster();
    QCOMPARE(target->sequence()->size(), 1);
}

void tst_StatementSelection::pasteRefusesWhatIsNoStatement()
{
    Tree tree(2);
    const QJsonObject eval{{"@type", "zel::Statement"}, {"command", "EVAL"},
                           {"parameters", QJsonObject{{"script", "x"}}}};
    // Selected so that the final range shows how many statements were really inserted above row 1.
    tree.selection->selectOne(tree.at(1), 1);
    // Text that is no JSON, plain values and null paste nothing.
    for (const QJsonValue &fragment :
         {QJsonValue(QStringLiteral("[{")), QJsonValue(3), QJsonValue(QJsonValue::Null)})
        tree.selection->paste(tree.root(), 0, fragment);
    QCOMPARE(tree.root()->size(), 2);
    // A null target has to be tolerated; there is no sequence to insert into and no history to ask
    // for.
    tree.selection->paste(nullptr, 0, eval);

    // Another registered type is refused before it is made; elements that give no statement
    // are skipped without taking a place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("zel::Sequence")));
    // One ignoreMessage() covers one message, and the sequence object is pasted twice: alone, then
    // as an element of the array. An announced message that never comes fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("zel::Sequence")));
    // The number of objects the history knows. It may grow by the two accepted statements only,
    // which shows that a refused element leaves no object behind.
    const int objectsBefore = tree.program->history()->nodes().size();
    const QJsonObject sequence{{"@type", "zel::Sequence"}};
    tree.selection->paste(tree.root(), 0, sequence);
    QCOMPARE(tree.root()->size(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("double, 5")));
    // Of the four elements the two statements land on rows 0 and 1, not on 1 and 3: the insert
    // position advances only when a statement was made.
    tree.selection->paste(tree.root(), 0, QJsonArray{sequence, eval, 5, eval});
    QCOMPARE(tree.scripts(), QStringList({"x", "x", "0", "1"}));
    QCOMPARE(tree.program->history()->nodes().size(), objectsBefore + 2);
    // Two statements arrived above the selected row, so 1 became 3.
    QCOMPARE(tree.range(), qMakePair(3, 3));
    // Past the end: every statement arrives, none is lost to an index beyond the sequence.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("double, 5")));
    // The sequence holds four statements, so the two new ones belong on rows 4 and 5. Counting the
    // skipped numbers as places would aim at rows 7 and 8, beyond the end.
    tree.selection->paste(tree.root(), 4, QJsonArray{5, 5, 5, eval, eval});
    QCOMPARE(tree.scripts(), QStringList({"x", "x", "0", "1", "x", "x"}));
}

void tst_StatementSelection::pasteOfManyIsOneUndoStep()
{
    auto many = [](int count) {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(QJsonObject{{"@type", "zel::Statement"}, {"command", "EVAL"},
                                     {"parameters", QJsonObject{{"script", QString::number(i)}}}});
        return array;
    };
    Tree tree(1);
    tree.selection->paste(tree.root(), 1, many(1000));
    QCOMPARE(tree.root()->size(), 1001);
    // Row 0 is the statement that was there before, so the pasted script i sits on row i + 1.
    QCOMPARE(tree.at(1000)->parameter("script").toString(), QStringLiteral("999"));
    tree.program->history()->rewindCluster();
    QCOMPARE(tree.scripts(), QStringList({"0"}));
    // Ten thousand arrive whole and in order (their undo outgrows the history's record limit).
    Tree big(1);
    big.selection->paste(big.root(), 0, many(10000));
    QCOMPARE(big.root()->size(), 10001);
    QCOMPARE(big.at(9999)->parameter("script").toString(), QStringLiteral("9999"));
    // Pasted at 0 this time, so script i sits on row i and the old statement is pushed to the very
    // end.
    QCOMPARE(big.at(10000)->parameter("script").toString(), QStringLiteral("0"));
}

void tst_StatementSelection::pasteWithoutHistoryWarns()
{
    Tree tree;
    // Built without a history, so an insert could not be undone; paste() warns and leaves the list
    // empty.
    Sequence bare(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no undo history")));
    tree.selection->paste(&bare, 0, QJsonObject{{"@type", "zel::Statement"},
                                                {"command", "EVAL"}});
    QCOMPARE(bare.size(), 0);
}

void tst_StatementSelection::toggleInactiveReachesNestedBodies()
{
    Tree tree;
    // Collects the flags through visit(), which also enters the bodies: 8 root statements and 2 in
    // each WHILE make 12 flags.
    auto inactive = [&] {
        QList<bool> flags;
        tree.root()->visit([&](Statement *s) { flags << s->inactive(); });
        return flags;
    };
    // Mixed: the first selected statement is active, so all become inactive.
    tree.at(4)->setInactive(true);
    // Row 4 starts out different from its neighbours. Flipping each statement by itself would make
    // it active again; instead the first selected one decides the new value for the whole range.
    tree.selection->selectOne(tree.at(3), 3);
    tree.selection->select(tree.at(5), 5);
    tree.selection->toggleInactive();
    // Pre-order: 0 1 2 3 (3a 3b) 4 5 (5a 5b) 6 7.
    QCOMPARE(inactive(), QList<bool>({false, false, false, true, true, true, true, true, true,
                                      true, false, false}));
    // Row 3 is inactive now, so the same rule makes the whole range active, including row 4, which
    // was inactive before the first toggle.
    tree.selection->toggleInactive();
    QCOMPARE(inactive(), QList<bool>(12, false));
    tree.program->history()->rewindCluster();
    // Only the second toggle is undone, so the first gives its 7 back: rows 3, 4 and 5 and the
    // four nested statements.
    QCOMPARE(inactive().count(true), 7);
    // A selection made invalid by toggling changes nothing.
    tree.selection->selectOne(tree.at(0), 0);
    tree.selection->toggleSelection(tree.at(0), 0);
    tree.selection->toggleInactive();
    QVERIFY(!tree.at(0)->inactive());
}

void tst_StatementSelection::canMove()
{
    Tree tree;
    Sequence *root = tree.root();
    // Targets are insertion rows counted before the block is taken out. For rows 2 to 4 the
    // targets 2 to 5 are refused, because the block would land in itself or, at 5, exactly where
    // it already is.
    for (int target = 0; target <= 7; ++target) {
        QCOMPARE(StatementTreeSelection::canMove(root, 2, 4, root, target),
                 target < 2 || target > 5);
    }
    // The body of row 3 lies inside the moved block, so the block would end up within itself. The
    // body of row 5 lies outside it and is allowed, as is a sequence of another program.
    QVERIFY(!StatementTreeSelection::canMove(root, 2, 4, tree.bodyOf(3), 0));
    QVERIFY(StatementTreeSelection::canMove(root, 2, 4, tree.bodyOf(5), 0));
    Programs others;
    QVERIFY(StatementTreeSelection::canMove(root, 2, 4, others.program("Q")->sequence(), 0));
    tree.selection->selectOne(tree.at(3), 3);
    QVERIFY(!tree.selection->canMoveSelection(tree.bodyOf(3), 1));
    // With only row 3 selected, target 4 is the gap right behind it and moves nothing; 5 is the
    // first target that really moves it down.
    QVERIFY(!tree.selection->canMoveSelection(root, 4));
    QVERIFY(tree.selection->canMoveSelection(root, 5));
}

void tst_StatementSelection::destroyedSequences()
{
    Tree tree;
    Sequence *body = tree.bodyOf(5);
    tree.selection->selectOne(qobject_cast<Statement *>(body->get(0)), 0);
    tree.selection->setCursorSequence(body);
    QSignalSpy valid(tree.selection, &StatementTreeSelection::validChanged);
    QSignalSpy cursor(tree.selection, &StatementTreeSelection::cursorSequenceChanged);
    // Deleting the WHILE takes its body along. Both the selection and the cursor point at that
    // body, and both have to be null afterwards, each with one notification.
    delete tree.at(5);
    QCOMPARE(tree.selection->sequence(), nullptr);
    QCOMPARE(tree.selection->cursorSequence(), nullptr);
    QVERIFY(!tree.selection->valid());
    QCOMPARE(valid.size(), 1);
    QCOMPARE(cursor.size(), 1);
    // The rows keep their last values although the selection is invalid, so they mean nothing
    // without a sequence.
    QCOMPARE(tree.range(), qMakePair(0, 0));
}

// The cursor in the sequence the selection leaves (cleared or moved elsewhere): the end of
// that sequence still clears the cursor, which never points at a statement list that went.
void tst_StatementSelection::cursorOutlivesTheSelectionsSequence_data()
{
    QTest::addColumn<bool>("selectElsewhere");
    QTest::newRow("selection cleared") << false;
    QTest::newRow("selection moved to the root") << true;
}

void tst_StatementSelection::cursorOutlivesTheSelectionsSequence()
{
    QFETCH(bool, selectElsewhere);
    Tree tree;
    Sequence *body = tree.bodyOf(5);
    // The cursor is set first and the selection then enters and leaves the same sequence. If
    // leaving also ended the watch on that sequence, the cursor would keep a pointer to a deleted
    // object.
    tree.selection->setCursorSequence(body);
    tree.selection->selectOne(qobject_cast<Statement *>(body->get(0)), 0);
    if (selectElsewhere)
        tree.selection->selectOne(tree.at(0), 0);
    else
        tree.selection->clear();
    // Created after the set-up, so it counts only what the deletion causes.
    QSignalSpy cursor(tree.selection, &StatementTreeSelection::cursorSequenceChanged);
    delete tree.at(5);
    QCOMPARE(tree.selection->cursorSequence(), nullptr);
    QCOMPARE(cursor.size(), 1);
    // A later cursor is set without touching the one that went.
    tree.selection->setCursorSequence(tree.root());
    QCOMPARE(tree.selection->cursorSequence(), tree.root());
    QCOMPARE(tree.selection->sequence(), selectElsewhere ? tree.root() : nullptr);
}

// The clipboard test needs a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(tst_StatementSelection)
#include "tst_statement_selection.moc"
