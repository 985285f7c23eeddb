#pragma once

#include "app_core_export.h"

#include <QHash>
#include <QIdentityProxyModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Turns a list model of objects (the object under role 257) into a list with the roles
// "modelData", "name" and "section", and keeps name and section current: every object that a
// source row shows is watched, once per row, and a change of its name, section or object name
// announces a data change for its row with that role alone. The object's row is found through a
// cache rebuilt on the first change after a structural change of the source, so bulk insertions
// cost nothing until something is renamed. With `unnamedLabel` set, an object without a name
// is listed under the text of its property of that name (a graph under its title), which is
// watched as its name is. QML element of app.core; GUI thread only.
class APP_CORE_EXPORT NamedObjectListProxyModel : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString unnamedLabel READ unnamedLabel WRITE setUnnamedLabel NOTIFY
                   unnamedLabelChanged)

public:
    enum Roles
    {
        ModelDataRole = 257,
        NameRole = 258,
        SectionRole = 259,
    };

    explicit NamedObjectListProxyModel(QObject *parent = nullptr);
    ~NamedObjectListProxyModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Releases the previous source's objects and watches the rows the new one already holds.
    void setSourceModel(QAbstractItemModel *sourceModel) override;
    QString unnamedLabel() const { return m_unnamedLabel; }
    void setUnnamedLabel(const QString &property);

signals:
    void unnamedLabelChanged();

private slots:
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsMoved(const QModelIndex &parent, int start, int end,
                         const QModelIndex &destination, int row);
    void sourceModelAboutToBeReset();
    void sourceModelReset();
    void sourceObjectNameChanged();
    void sourceNameChanged();
    void sourceSectionChanged();

private:
    struct Tracking
    {
        int uses = 1;
        int row = -1;
        QList<QMetaObject::Connection> connections;
    };

    QObject *sourceObject(int row) const;
    void trackObject(QObject *object);
    void untrackObject(QObject *object);
    void untrackAll();
    void trackRows(int first, int last);
    QModelIndex indexOfObject(QObject *object);
    void updateRowCache();
    void notify(QObject *object, int role);

    QHash<QObject *, std::shared_ptr<Tracking>> m_tracking;
    bool m_rowsCached = false;
    QList<QMetaObject::Connection> m_sourceConnections;
    QString m_unnamedLabel;
};
