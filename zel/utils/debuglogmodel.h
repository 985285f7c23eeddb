#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The process-wide model of captured log messages, shown by the debug log views. There is one
// instance per process, created on first use by instance() and never deleted while the program
// runs; every caller (the Zel singleton among them) gets the same object. GUI thread only.
// This form holds no rows yet: capturing messages arrives with the debug console.
class DebugLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    static DebugLogModel *instance();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    explicit DebugLogModel(QObject *parent = nullptr);
};

} // namespace zel
