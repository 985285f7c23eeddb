#pragma once

#include "zel_automation_export.h"

#include "zel/serialize/zellist.h"

#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zel {

class Statement;

// The ordered statements of a program or of a nested block (the branch of an IF, the body of a
// WHILE or a POPUP): an undoable ZelList of Statement objects, executed in list order. Owns its
// statements. Owned by its program or by the statement that holds it as a parameter. GUI thread
// only.
class ZEL_AUTOMATION_EXPORT Sequence : public ZelList
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sequences are made with their statements")

public:
    Q_INVOKABLE Sequence(QObject *parent, zel::ZelHistory *history = nullptr);
    ~Sequence() override;

    // Replaces the whole content by one EVAL statement running `javaScript`, as one undo step.
    Q_INVOKABLE void replaceWithEval(const QString &javaScript);

    // Walks the statements in list order, each with its nested sequences, in pre-order.
    void visit(const std::function<void(Statement *)> &visitor);
};

} // namespace zel
