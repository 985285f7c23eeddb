#include "zel/automation/sequence.h"

#include "zel/automation/statement.h"
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QPointer>

namespace zel {

namespace {

const JsonTypeRegistration<Sequence> s_sequenceType(QStringLiteral("zel::Sequence"));
// The name under which the statement catalogue and older programs spell nested sequences.
const JsonTypeRegistration<Sequence> s_sequenceAlias(QStringLiteral("sequence"),
                                                     &Sequence::staticMetaObject, true);

} // namespace

Sequence::Sequence(QObject *parent, ZelHistory *history)
    : ZelList(parent, history)
{
    setTypeHint(QStringLiteral("zel::Statement"));
    setObjectOwnership(true);
}

Sequence::~Sequence() = default;

void Sequence::replaceWithEval(const QString &javaScript)
{
    // The new statement, the replacement and the removed statements' destruction form one undo
    // step.
    ZelHistory::ClusterGuard cluster(objectHistory());
    auto *statement = new Statement(nullptr, objectHistory());
    statement->recordObjectCreated();
    statement->setCommand(QStringLiteral("EVAL"));
    statement->setParameter(QStringLiteral("script"), javaScript);
    replaceAll({ statement });
}

void Sequence::visit(const std::function<void(Statement *)> &visitor)
{
    // Guarded copies: a visitor may edit the tree it walks.
    const QList<QObject *> &members = objects();
    QList<QPointer<QObject>> statements(members.cbegin(), members.cend());
    for (const QPointer<QObject> &member : std::as_const(statements)) {
        if (auto *statement = qobject_cast<Statement *>(member.data()))
            statement->visit(visitor);
    }
}

} // namespace zel
