#include "zel/utils/debuglogmodel.h"

namespace zel {

DebugLogModel::DebugLogModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

DebugLogModel *DebugLogModel::instance()
{
    // Deliberately leaked: log messages may arrive until the very end of the process.
    static DebugLogModel *const model = new DebugLogModel;
    return model;
}

int DebugLogModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 0;
}

QVariant DebugLogModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index)
    Q_UNUSED(role)
    return {};
}

} // namespace zel
