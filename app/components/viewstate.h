#pragma once

#include "app_components_export.h"

#include "zel/propagator/attachedpropagator.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqml.h>

// Small user-interface state kept per (model object, key) outside the views, so that it
// survives delegates being destroyed and re-created: an entry lives until it is replaced, its
// object is destroyed or the storage goes. The object is not owned; one `destroyed` connection
// per object that holds entries removes exactly that object's entries. Nothing is written to
// disk. Owned by whoever creates it (the QML engine for the engine-wide storage, the declaring
// item otherwise); GUI thread only.
class APP_COMPONENTS_EXPORT ViewStateStorage : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ViewStateStorage(QObject *parent = nullptr);
    ~ViewStateStorage() override;

    Q_INVOKABLE void set(QObject *obj, const QString &property, const QVariant &val);
    Q_INVOKABLE QVariant get(QObject *obj, const QString &property) const;
    Q_INVOKABLE void dump() const;

    qsizetype count() const { return m_entries.size(); }

private slots:
    void objectDestroyed(QObject *obj);

private:
    using Key = std::pair<QObject *, QString>;
    QHash<Key, QVariant> m_entries;
    // The keys each object holds, so that a destroyed object costs its own entries.
    QHash<QObject *, QList<QString>> m_keysByObject;
};

// The attached `ViewState`: `ViewState.get(obj, key)` and `ViewState.set(obj, key, value)` on any
// item act on the storage in force there. That is the engine-wide storage (made on first use,
// owned by the engine) unless an item above declared its own with `ViewState.state`, which then
// holds for it and every non-explicit attached descendant; resetting `state` follows the parent
// again. Attached to (and owned by) the object that uses it; GUI thread only.
class APP_COMPONENTS_EXPORT ViewState : public zel::AttachedPropagator
{
    Q_OBJECT
    Q_PROPERTY(ViewStateStorage *state READ state WRITE setState RESET resetState NOTIFY
                   stateChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("")
    QML_ATTACHED(ViewState)

public:
    explicit ViewState(QObject *parent);
    ~ViewState() override;

    static ViewState *qmlAttachedProperties(QObject *object);

    ViewStateStorage *state() const { return m_state; }
    void setState(ViewStateStorage *state);
    void resetState();
    bool isExplicit() const { return m_explicitState; }

    Q_INVOKABLE void set(QObject *obj, const QString &property, const QVariant &val);
    Q_INVOKABLE QVariant get(QObject *obj, const QString &property) const;

signals:
    void stateChanged();

protected:
    void attachedParentChange(zel::AttachedPropagator *newParent,
                              zel::AttachedPropagator *oldParent) override;

private:
    ViewStateStorage *globalStorage() const;
    void inheritState(ViewStateStorage *state);
    void propagateState();
    ViewState *parentViewState() const;

    // Guarded: a storage declared in QML goes with its item, which may outlive no one else.
    QPointer<ViewStateStorage> m_state;
    bool m_explicitState = false;
};
