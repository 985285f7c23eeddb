#pragma once

#include "zel_automation_export.h"

#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class ObjectFactoryRegistry;
class Sequence;
class Statement;

// The program editor's one editing state of a statement tree: a selection, always a contiguous
// run of statements inside one sequence (kept on its rows while the sequence changes), and an
// insertion cursor. Performs the edits on the selection (copy to JSON, paste from JSON, remove,
// toggle inactive), each as one undo step of the program's history, and decides whether a run
// of statements may be dropped at a place. The selection itself is not undone. One per QML
// engine, owned by its singleton stack. GUI thread only.
class ZEL_AUTOMATION_EXPORT StatementTreeSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("zel/automation/sequence.h")
    Q_MOC_INCLUDE("zel/automation/statement.h")
    Q_PROPERTY(zel::Sequence *sequence READ sequence WRITE setSequence NOTIFY sequenceChanged)
    Q_PROPERTY(int firstIndex READ firstIndex WRITE setFirstIndex NOTIFY firstIndexChanged)
    Q_PROPERTY(int lastIndex READ lastIndex WRITE setLastIndex NOTIFY lastIndexChanged)
    Q_PROPERTY(zel::Sequence *cursorSequence READ cursorSequence WRITE setCursorSequence NOTIFY
                       cursorSequenceChanged)
    Q_PROPERTY(int cursorIndex READ cursorIndex WRITE setCursorIndex NOTIFY cursorIndexChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)

public:
    explicit StatementTreeSelection(ObjectFactoryRegistry *factories);
    ~StatementTreeSelection() override;

    static StatementTreeSelection *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    Sequence *sequence() const { return m_sequence; }
    void setSequence(Sequence *sequence);
    int firstIndex() const { return m_firstIndex; }
    void setFirstIndex(int index);
    int lastIndex() const { return m_lastIndex; }
    void setLastIndex(int index);
    Sequence *cursorSequence() const { return m_cursorSequence; }
    void setCursorSequence(Sequence *sequence);
    int cursorIndex() const { return m_cursorIndex; }
    void setCursorIndex(int index);
    bool valid() const;

signals:
    void sequenceChanged();
    void firstIndexChanged();
    void lastIndexChanged();
    void cursorSequenceChanged();
    void cursorIndexChanged();
    void validChanged();

private slots:
    void cursorSequenceDestroyedHandler(QObject *o);
    void sequenceDestroyedHandler(QObject *o);
    void rowsInserted(int index);
    void rowsMoved(int from, int to);
    void rowsRemoved(int index);

public:
    Q_INVOKABLE void clear();
    Q_INVOKABLE QJsonValue copy();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void paste(zel::Sequence *m, int index, const QJsonValue &fragment);
    Q_INVOKABLE bool canMoveSelection(zel::Sequence *tgt_seq, int tgt_index) const;
    Q_INVOKABLE static bool canMove(zel::Sequence *src_seq, int src_index_first,
                                    int src_index_last, zel::Sequence *tgt_seq, int tgt_index);
    Q_INVOKABLE void select(zel::Statement *s, int index);
    Q_INVOKABLE void selectOne(zel::Statement *s, int index);
    Q_INVOKABLE void extendSelection(zel::Statement *s, int index);
    Q_INVOKABLE void toggleSelection(zel::Statement *s, int index);
    Q_INVOKABLE void selectAll(zel::Sequence *m);
    Q_INVOKABLE void toggleInactive();

private:
    void updateValid();
    static Sequence *sequenceOf(Statement *s);

    Sequence *m_sequence = nullptr;
    int m_firstIndex = -1;
    int m_lastIndex = -1;
    Sequence *m_cursorSequence = nullptr;
    int m_cursorIndex = 0;
    bool m_valid = false;
    ObjectFactoryRegistry *m_factories;
};

} // namespace zel
