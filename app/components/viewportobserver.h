#pragma once

#include "app_components_export.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ViewportObserverPrivate;

// An invisible item that tells whether any part of it lies inside the viewport around it
// (the nearest ancestor flagged as a viewport, else the window): `rendered`. Long lists lay it
// over their delegates and build heavy contents only while it is true. Moves of the item or of
// any ancestor, and a new parent, bring one recomputation at the next pass of the event loop.
// Owned by its QML parent; GUI thread.
class APP_COMPONENTS_EXPORT ViewportObserver : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged FINAL)
    QML_ELEMENT

public:
    explicit ViewportObserver(QQuickItem *parent = nullptr);
    ~ViewportObserver() override;

    bool rendered() const { return m_rendered; }

signals:
    void renderedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private slots:
    void clipRectChangedHandler();
    void updateClipRect();

private:
    friend class ViewportObserverPrivate;
    void scheduleUpdate();
    void reopenAncestors();

    bool m_rendered = false;
    bool m_updatePending = false;
};
