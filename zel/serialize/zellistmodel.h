#pragma once

#include "zel_serialize_export.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zel {

class ZelList;

// The item model through which QML views show a ZelList. Holds no copy: row count and data come
// straight from the list, and the list's begin/end signals become row inserts, removes, moves,
// data changes and resets, so a view follows every edit, undo and redo. Edits made through the
// model go through the list's undoable operations. Made by ZelList::model, a child of the list.
class ZEL_SERIALIZE_EXPORT ZelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit ZelListModel(ZelList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void insert(int index, QObject *node);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void set(int index, QObject *node);
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void clear();

private:
    void onResetBegin();
    void onResetEnd();
    void onMoveBegin(int from, int to);
    void onMoveEnd();

    ZelList *m_list;
    // Reading a non-owning list from JSON nests the list's own reset inside an outer one; the
    // view sees only the outermost.
    int m_resetDepth = 0;
    bool m_moving = false;
};

} // namespace zel
