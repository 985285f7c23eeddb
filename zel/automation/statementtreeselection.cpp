/*
 * Keeps one run of rows of one sequence and edits it. The select methods move the two ends, and
 * each move rechecks validity; the edits of the run do nothing unless it is valid. While a
 * sequence is set, its insert and remove signals shift the indexes, and its destruction drops the
 * pointer. Changing the sequence resets both indexes to -1, so it must come before setting them.
 * paste() works on a sequence it is given, not on the selection.
 */
#include "zel/automation/statementtreeselection.h"

#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/zelhistory.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>

void qml_register_types_zel_serialize();

namespace zel {

StatementTreeSelection::StatementTreeSelection(ObjectFactoryRegistry *factories)
    : QObject(nullptr)
    , m_factories(factories)
{
}

StatementTreeSelection::~StatementTreeSelection() = default;

StatementTreeSelection *StatementTreeSelection::create(QQmlEngine *engine, QJSEngine *)
{
    // The registry is itself a QML singleton, so its module is imported before the stack is asked
    // for it.
    QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                    &qml_register_types_zel_serialize);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *factories = stack->instance<ObjectFactoryRegistry>("zel.serialize",
                                                             "ObjectFactoryRegistry");
    auto *selection = new StatementTreeSelection(factories);
    stack->push(selection);
    return selection;
}

bool StatementTreeSelection::valid() const
{
    // An index of -1 means no row. The last index may equal the first (3..3 is a run of one row)
    // but not lie below it: 3..2 is no selection.
    return m_firstIndex != -1 && m_lastIndex != -1 && m_sequence && m_lastIndex >= m_firstIndex;
}

void StatementTreeSelection::updateValid()
{
    // m_valid is the answer last announced. Comparing it with the current one sends validChanged
    // once, not twice, when 2..4 is reset to -1 one end at a time.
    const bool now = valid();
    if (now == m_valid)
        return;
    m_valid = now;
    emit validChanged();
}

void StatementTreeSelection::setSequence(Sequence *sequence)
{
    if (sequence == m_sequence)
        return;
    // Only the selection's own connections go: the cursor may lie in the same sequence, and
    // its end must still reach the cursor.
    if (m_sequence) {
        disconnect(m_sequence, &QObject::destroyed, this,
                   &StatementTreeSelection::sequenceDestroyedHandler);
        disconnect(m_sequence, &ZelList::objectInsertBegin, this,
                   &StatementTreeSelection::rowsInserted);
        disconnect(m_sequence, &ZelList::objectRemoveBegin, this,
                   &StatementTreeSelection::rowsRemoved);
        disconnect(m_sequence, &ZelList::objectMoveBegin, this,
                   &StatementTreeSelection::rowsMoved);
    }
    setFirstIndex(-1);
    setLastIndex(-1);
    m_sequence = sequence;
    if (m_sequence) {
        connect(m_sequence, &QObject::destroyed, this,
                &StatementTreeSelection::sequenceDestroyedHandler);
        connect(m_sequence, &ZelList::objectInsertBegin, this,
                &StatementTreeSelection::rowsInserted);
        connect(m_sequence, &ZelList::objectRemoveBegin, this,
                &StatementTreeSelection::rowsRemoved);
        connect(m_sequence, &ZelList::objectMoveBegin, this, &StatementTreeSelection::rowsMoved);
    }
    emit sequenceChanged();
    updateValid();
}

void StatementTreeSelection::setFirstIndex(int index)
{
    if (index != m_firstIndex) {
        m_firstIndex = index;
        emit firstIndexChanged();
    }
    updateValid();
}

void StatementTreeSelection::setLastIndex(int index)
{
    if (index != m_lastIndex) {
        m_lastIndex = index;
        emit lastIndexChanged();
    }
    updateValid();
}

// Leaves cursorIndex as it was, so a caller that places the cursor in another sequence sets both.
void StatementTreeSelection::setCursorSequence(Sequence *sequence)
{
    if (sequence == m_cursorSequence)
        return;
    if (m_cursorSequence)
        disconnect(m_cursorSequence, &QObject::destroyed, this,
                   &StatementTreeSelection::cursorSequenceDestroyedHandler);
    m_cursorSequence = sequence;
    if (m_cursorSequence)
        connect(m_cursorSequence, &QObject::destroyed, this,
                &StatementTreeSelection::cursorSequenceDestroyedHandler);
    emit cursorSequenceChanged();
}

void StatementTreeSelection::setCursorIndex(int index)
{
    if (index == m_cursorIndex)
        return;
    m_cursorIndex = index;
    emit cursorIndexChanged();
}

void StatementTreeSelection::cursorSequenceDestroyedHandler(QObject *o)
{
    // destroyed is emitted by the QObject destructor, when the Sequence part is already gone: the
    // pointer may be compared and dropped here, but not used to call the sequence.
    Q_ASSERT(m_cursorSequence == o);
    m_cursorSequence = nullptr;
    emit cursorSequenceChanged();
}

void StatementTreeSelection::sequenceDestroyedHandler(QObject *o)
{
    Q_ASSERT(m_sequence == o);
    // Cleared directly, since setSequence() would first disconnect from the dying object. The
    // indexes keep their numbers until the next sequence is set; the null pointer alone makes
    // valid() false.
    m_sequence = nullptr;
    emit sequenceChanged();
    // The stored flag follows the sequence's end, so that views bound to it drop the selection.
    updateValid();
}

void StatementTreeSelection::rowsInserted(int index)
{
    if (m_firstIndex == -1 && m_lastIndex == -1)
        return;
    // For a run 2..4, an insert at 2 pushes it down to 3..5, an insert at 3 or 4 widens it to 2..5
    // with the new row inside, and an insert from 5 on changes nothing.
    if (index <= m_firstIndex) {
        setFirstIndex(m_firstIndex + 1);
        setLastIndex(m_lastIndex + 1);
    } else if (index <= m_lastIndex) {
        setLastIndex(m_lastIndex + 1);
    }
}

void StatementTreeSelection::rowsMoved(int, int) { }

void StatementTreeSelection::rowsRemoved(int index)
{
    if (m_firstIndex == -1 && m_lastIndex == -1)
        return;
    // For a run 2..4, removing row 1 gives 1..3 and removing row 3 gives 2..3. Removing the only
    // row of 2..2 gives 2..1, which ends the selection.
    if (index < m_firstIndex) {
        setFirstIndex(m_firstIndex - 1);
        setLastIndex(m_lastIndex - 1);
    } else if (index <= m_lastIndex) {
        setLastIndex(m_lastIndex - 1);
    }
}

void StatementTreeSelection::clear()
{
    setSequence(nullptr);
}

QJsonValue StatementTreeSelection::copy()
{
    // Null means no selection; a single row still gives an array. paste() inserts nothing for a
    // null value.
    if (!valid())
        return QJsonValue(QJsonValue::Null);
    JsonContext context(m_factories);
    QJsonArray array;
    for (int i = m_firstIndex; i <= m_lastIndex; ++i)
        array.append(context.toJson(m_sequence->get(i)));
    return array;
}

void StatementTreeSelection::remove()
{
    if (!valid())
        return;
    ZelHistory *history = m_sequence->objectHistory();
    {
        ZelHistory::ClusterGuard cluster(history);
        // The ends are copied because each removal runs rowsRemoved(), which moves m_lastIndex.
        // Going from the last row up keeps the remaining indexes right: 4, 3, 2 for a run 2..4.
        const int first = m_firstIndex;
        const int last = m_lastIndex;
        Sequence *sequence = m_sequence;
        for (int i = last; i >= first; --i)
            sequence->remove(i);
    }
    clear();
}

void StatementTreeSelection::paste(Sequence *m, int index, const QJsonValue &fragment)
{
    if (!m)
        return;
    ZelHistory *history = m->objectHistory();
    if (!history) {
        qWarning() << "StatementTreeSelection::paste: the target sequence has no undo history";
        return;
    }
    ZelHistory::ClusterGuard cluster(history);
    JsonContext context(history->factoryRegistry());
    // Only statements are made: any other registered type is refused before it exists. An
    // object without "@type" is a plain statement, as in a program file.
    auto construct = [&](const QJsonValue &json) -> Statement * {
        const QString type = json.isObject() ? QStringLiteral("zel::Statement") : QString();
        QObject *object = context.constructFromJson(type, json, m,
                                                    &Statement::staticMetaObject);
        auto *statement = qobject_cast<Statement *>(object);
        if (!statement)
            delete object;
        return statement;
    };
    if (fragment.isObject()) {
        if (Statement *statement = construct(fragment))
            m->insert(index, statement);
        return;
    }
    // A refused element takes no place: the statements after it follow on without a gap.
    const QJsonArray array = fragment.toArray();
    // With three elements pasted at 4 and the second refused, the others land at 4 and 5.
    int at = index;
    for (const QJsonValue &element : array) {
        if (Statement *statement = construct(element))
            m->insert(at++, statement);
    }
}

bool StatementTreeSelection::canMoveSelection(Sequence *tgt_seq, int tgt_index) const
{
    return canMove(m_sequence, m_firstIndex, m_lastIndex, tgt_seq, tgt_index);
}

bool StatementTreeSelection::canMove(Sequence *src_seq, int src_index_first, int src_index_last,
                                     Sequence *tgt_seq, int tgt_index)
{
    // A drop on the run or at its edges would leave it where it is: for rows 2..4 the places 2 to
    // 5 are refused, 5 being the gap after the last row.
    if (tgt_seq == src_seq && src_index_first <= tgt_index && tgt_index <= src_index_last + 1)
        return false;
    // A run cannot be dropped into itself: find the statement of src_seq that holds tgt_seq.
    QObject *below = tgt_seq;
    // Climbs through the parents with `below` one step behind, so that on reaching src_seq it is
    // the direct child on the path. If that is an IF at row 3, a run 2..4 is refused and a run
    // 5..6 is allowed. A target outside src_seq is allowed.
    for (QObject *up = tgt_seq ? tgt_seq->parent() : nullptr; up && src_seq; up = up->parent()) {
        if (up == src_seq) {
            const int index = int(src_seq->objects().indexOf(below));
            return !(index >= src_index_first && index <= src_index_last);
        }
        below = up;
    }
    return true;
}

Sequence *StatementTreeSelection::sequenceOf(Statement *s)
{
    return s ? qobject_cast<Sequence *>(s->parent()) : nullptr;
}

// A null statement, or one whose parent is no Sequence, gives no valid selection, whatever the
// index.
void StatementTreeSelection::selectOne(Statement *s, int index)
{
    setSequence(sequenceOf(s));
    setFirstIndex(index);
    setLastIndex(index);
}

void StatementTreeSelection::select(Statement *s, int index)
{
    if (!valid()) {
        selectOne(s, index);
        return;
    }
    if (sequenceOf(s) != m_sequence)
        return;
    // The first index stays as the anchor: from 2..2, selecting row 5 gives 2..5.
    setLastIndex(index);
}

void StatementTreeSelection::extendSelection(Statement *s, int index)
{
    if (!valid()) {
        select(s, index);
        return;
    }
    if (sequenceOf(s) != m_sequence)
        return;
    // An index inside the run shortens it: 2..6 extended to 4 becomes 2..4, while extending it to
    // 1 gives 1..6.
    if (index < m_firstIndex)
        setFirstIndex(index);
    else
        setLastIndex(index);
}

void StatementTreeSelection::toggleSelection(Statement *s, int index)
{
    if (!valid()) {
        select(s, index);
        return;
    }
    if (sequenceOf(s) != m_sequence)
        return;
    // Only the ends can change, since the run has no holes: for 2..5, rows 5 and 2 drop out, rows
    // 6 and 1 join, and rows 3 or 9 do nothing. Toggling the only row of 3..3 gives 3..2, no
    // selection.
    if (index == m_lastIndex)
        setLastIndex(m_lastIndex - 1);
    else if (index == m_firstIndex)
        setFirstIndex(m_firstIndex + 1);
    else if (index == m_lastIndex + 1)
        setLastIndex(index);
    else if (index == m_firstIndex - 1)
        setFirstIndex(index);
}

void StatementTreeSelection::selectAll(Sequence *m)
{
    setSequence(m);
    setFirstIndex(0);
    // An empty or null sequence gives 0..-1, which is not valid.
    setLastIndex(m ? m->size() - 1 : -1);
}

void StatementTreeSelection::toggleInactive()
{
    if (!valid())
        return;
    ZelHistory::ClusterGuard cluster(m_sequence->objectHistory());
    auto *first = qobject_cast<Statement *>(m_sequence->get(m_firstIndex));
    // The first row alone decides the new state for the whole run: active, inactive, active all
    // become inactive instead of each being flipped. Nested sequences held as parameters follow.
    const bool inactive = !(first && first->inactive());
    for (int i = m_firstIndex; i <= m_lastIndex; ++i) {
        auto *statement = qobject_cast<Statement *>(m_sequence->get(i));
        if (!statement)
            continue;
        statement->setInactive(inactive);
        for (const QVariant &value : statement->parameterHash()) {
            if (auto *body = qobject_cast<Sequence *>(Statement::heldObject(value)))
                body->visit([inactive](Statement *nested) { nested->setInactive(inactive); });
        }
    }
}

} // namespace zel
