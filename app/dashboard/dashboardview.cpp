#include "app/dashboard/dashboardview.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"

#include <QDebug>
#include <QJSEngine>
#include <QMouseEvent>

namespace {

// The views of the whole process. Handles are never given twice in one run, so a program that
// still holds the handle of a closed view finds nothing rather than some other view.
zel::HandleTable &viewHandles()
{
    static zel::HandleTable table;
    return table;
}

} // namespace

DashboardView::DashboardView()
    : m_handle(viewHandles().add(this))
{
    // Handed to scripts by DashboardManager::view: a view without a parent must not become
    // the script engine's to delete. QML still takes over the views it makes itself.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    setFlag(ItemIsFocusScope);
    // Presses are seen for the click focus and passed on (see mousePressEvent).
    setAcceptedMouseButtons(Qt::AllButtons);
    setFiltersChildMouseEvents(true);
}

DashboardView::~DashboardView()
{
    viewHandles().remove(m_handle);
}

void DashboardView::setDashboard(Dashboard *dashboard)
{
    if (m_dashboard == dashboard)
        return;
    if (m_dashboard)
        disconnect(m_dashboard, &QObject::destroyed, this,
                   &DashboardView::dashboardDestroyedHandler);
    m_dashboard = dashboard;
    if (m_dashboard)
        connect(m_dashboard, &QObject::destroyed, this,
                &DashboardView::dashboardDestroyedHandler);
    emit dashboardChanged();
}

void DashboardView::dashboardDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_dashboard == o, "DashboardView::dashboardDestroyedHandler", "m_dashboard == o");
    Q_UNUSED(o)
    m_dashboard = nullptr;
    emit dashboardChanged();
}

DashboardView *DashboardView::lookup(Handle handle)
{
    return qobject_cast<DashboardView *>(viewHandles().at(handle));
}

SDashboardView DashboardView::scriptObject()
{
    return SDashboardView(this);
}

QJSValue DashboardView::toScriptValue(zel::ScriptEngine *engine)
{
    return zel::jsEngineOf(engine)->toScriptValue(SDashboardView(this));
}

QMetaType DashboardView::scriptType() const
{
    return QMetaType::fromType<SDashboardView>();
}

// Qt 6.4 items have no focus policy: the click focus is taken here and in the child filter,
// and the press itself goes on to whatever lies below or inside.
void DashboardView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    event->ignore();
}

bool DashboardView::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && !hasActiveFocus())
        forceActiveFocus(Qt::MouseFocusReason);
    return QQuickItem::childMouseEventFilter(item, event);
}

// ---------------------------------------------------------------------------------------------
// Script wrappers

SDashboard::SDashboard(Dashboard *dashboard)
    : m_dashboard(dashboard)
{
}

Dashboard *SDashboard::dashboard() const
{
    return m_dashboard.data();
}

QString SDashboard::name() const
{
    return m_dashboard ? m_dashboard->objectName() : QString();
}

SDashboardManager::SDashboardManager(DashboardManager *manager)
    : m_manager(manager)
{
}

bool SDashboardManager::kiosk() const
{
    return m_manager && m_manager->fullscreen();
}

void SDashboardManager::setKiosk(bool kiosk)
{
    if (m_manager)
        m_manager->setFullscreen(kiosk);
}

SDashboardView::SDashboardView(DashboardView *view)
    : m_view(view)
{
}

DashboardView *SDashboardView::view() const
{
    return m_view.data();
}

void SDashboardView::show(const SDashboard &dashboard) const
{
    if (!m_view) {
        qDebug() << "SDashboardView::show"
                 << "DashboardView is gone";
        return;
    }
    Dashboard *shown = dashboard.dashboard();
    if (!shown) {
        qDebug() << "SDashboardView::show"
                 << "Dashboard is gone";
        return;
    }
    m_view->setDashboard(shown);
}
