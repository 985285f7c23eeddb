#pragma once

#include "app_core_export.h"

#include <QCollator>
#include <QJSValue>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class FilterListModel;

// A criterion object that takes the place of every other filter of a FilterListModel. The
// model tells the predicate which model uses it (targetModel), so a predicate whose own
// criteria change can ask that model to filter again.
class APP_CORE_EXPORT FilterPredicate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit FilterPredicate(QObject *parent = nullptr);

    FilterListModel *targetModel() const { return m_targetModel; }
    void setTargetModel(FilterListModel *model);

    // True accepts the row showing `object`.
    virtual bool filterAcceptsObject(QObject *object) = 0;

signals:
    void targetModelChanged();

private slots:
    void targetModelDestroyedHandler(QObject *object);

private:
    FilterListModel *m_targetModel = nullptr;
};

// The sort-and-filter proxy the views put over a list model of objects (the object under role
// 257). Rows are hidden by a predicate, else by a script filterFunction, else by the name
// pattern of the base, with parameters marked invisible hidden unless showInvisible. Rows sort
// by a script lessThanFunction, else by collated section (sortBySection) and name, digit runs
// by value ("P2" before "P10"). Setting a criterion only stores it: the views filter again
// through invalidateFilter() or the base's setters. Rows without an object are always shown.
// With `unnamedLabel` set, an object without a name is filtered and sorted by the text of its
// property of that name (a graph by its title). QML element of app.core; GUI thread only.
class APP_CORE_EXPORT FilterListModel : public QSortFilterProxyModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QJSValue lessThanFunction READ lessThanFunction WRITE setLessThanFunction NOTIFY
                   lessThanFunctionChanged FINAL)
    Q_PROPERTY(QJSValue filterFunction READ filterFunction WRITE setFilterFunction NOTIFY
                   filterFunctionChanged FINAL)
    Q_PROPERTY(bool showInvisible READ showInvisible WRITE setShowInvisible NOTIFY
                   showInvisibleChanged FINAL)
    Q_PROPERTY(bool sortBySection READ sortBySection WRITE setSortBySection NOTIFY
                   sortBySectionChanged FINAL)
    Q_PROPERTY(bool sorted READ sorted WRITE setSorted NOTIFY sortedChanged FINAL)
    Q_PROPERTY(QString unnamedLabel READ unnamedLabel WRITE setUnnamedLabel NOTIFY
                   unnamedLabelChanged FINAL)
    Q_PROPERTY(FilterPredicate *filterPredicate READ filterPredicate WRITE setFilterPredicate
                   NOTIFY filterPredicateChanged FINAL)

public:
    explicit FilterListModel(QObject *parent = nullptr);
    ~FilterListModel() override;

    QJSValue lessThanFunction() const { return m_lessThanFunction; }
    // Only a callable value is taken; anything else warns and keeps the current one.
    void setLessThanFunction(const QJSValue &function);
    QJSValue filterFunction() const { return m_filterFunction; }
    void setFilterFunction(const QJSValue &function);
    bool showInvisible() const { return m_showInvisible; }
    void setShowInvisible(bool showInvisible);
    bool sortBySection() const { return m_sortBySection; }
    void setSortBySection(bool sortBySection);
    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted);
    QString unnamedLabel() const { return m_unnamedLabel; }
    void setUnnamedLabel(const QString &property);
    FilterPredicate *filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(FilterPredicate *predicate);

    Q_INVOKABLE QObject *get(int row) const;
    Q_INVOKABLE int indexOf(QObject *object) const;
    Q_INVOKABLE int indexOfName(const QString &name) const;
    Q_INVOKABLE QString nameOf(QObject *object) const;
    Q_INVOKABLE void invalidateFilter();

    void classBegin() override;
    void componentComplete() override;

signals:
    void lessThanFunctionChanged();
    void filterFunctionChanged();
    void showInvisibleChanged();
    void sortBySectionChanged();
    void sortedChanged();
    void unnamedLabelChanged();
    void filterPredicateChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private slots:
    void filterPredicateDestroyedHandler(QObject *object);

private:
    QObject *sourceObject(const QModelIndex &sourceIndex) const;
    void beginPass() const;
    // The name of `object`, or for one without a name its unnamedLabel text.
    QString labelOf(const QObject *object) const;

    QJSValue m_lessThanFunction;
    QJSValue m_filterFunction;
    QCollator m_collator;
    bool m_showInvisible = false;
    bool m_sortBySection = false;
    bool m_sorted = true;
    QString m_unnamedLabel;
    FilterPredicate *m_filterPredicate = nullptr;
    // A throwing filter function warns once per filter pass, not once per row.
    mutable bool m_filterErrorReported = false;
};
