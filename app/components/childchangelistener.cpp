/*
 * Bridges Qt Quick's item notifications to a single callback: Qt calls the private Listener, whose
 * four overrides all run the same function without saying which item changed or how.
 */
#include "childchangelistener.h"

#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickitemchangelistener_p.h>

namespace {

// Used for both adding and removing. Qt matches a registration by listener and change types
// together, so removing with a different mask would leave the entry in place. An override in
// Listener is called only if its bit is set here.
constexpr QQuickItemPrivate::ChangeTypes watchedChanges = QQuickItemPrivate::SiblingOrder
    | QQuickItemPrivate::Visibility | QQuickItemPrivate::ImplicitWidth
    | QQuickItemPrivate::ImplicitHeight;

} // namespace

class ChildChangeListener::Listener : public QQuickItemChangeListener
{
public:
    explicit Listener(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

    void itemSiblingOrderChanged(QQuickItem *) override { m_changed(); }
    void itemVisibilityChanged(QQuickItem *) override { m_changed(); }
    void itemImplicitWidthChanged(QQuickItem *) override { m_changed(); }
    void itemImplicitHeightChanged(QQuickItem *) override { m_changed(); }

private:
    std::function<void()> m_changed;
};

ChildChangeListener::ChildChangeListener(std::function<void()> changed)
    : m_listener(std::make_unique<Listener>(std::move(changed)))
{
}

ChildChangeListener::~ChildChangeListener() = default;

void ChildChangeListener::watch(QQuickItem *item)
{
    QQuickItemPrivate::get(item)->addItemChangeListener(m_listener.get(), watchedChanges);
}

void ChildChangeListener::unwatch(QQuickItem *item)
{
    // The item holds a plain pointer to the listener, so this has to happen while the listener
    // still exists.
    QQuickItemPrivate::get(item)->removeItemChangeListener(m_listener.get(), watchedChanges);
}

bool ChildChangeListener::takesPart(QQuickItem *item)
{
    const QQuickItemPrivate *d = QQuickItemPrivate::get(item);
    return d->explicitVisible && !d->isTransparentForPositioner();
}
