#pragma once

#include "app_dashboard_export.h"

#include "zel/core/io/handletable.h"
#include "zel/core/param/scriptable.h"

#include <QMetaType>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Dashboard;
class DashboardManager;

Q_MOC_INCLUDE("app/dashboard/dashboard.h")

class SDashboardView;

// The item that shows one dashboard: the dashboard editor is built on it, and the dashboard tab
// and popup each make one. Every view has a handle from one process-wide table, fixed for its
// life and never given again in the run, so that a program can name the view that started it
// and the manager can hand the view back (a stale handle simply finds nothing). The shown
// dashboard is not owned and falls back to none when it is destroyed. A focus scope that takes
// the keyboard focus when it or anything in it is clicked. GUI thread only.
class APP_DASHBOARD_EXPORT DashboardView : public QQuickItem, public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    QML_ELEMENT
    Q_PROPERTY(Dashboard *dashboard READ dashboard WRITE setDashboard NOTIFY dashboardChanged
                   REQUIRED)
    Q_PROPERTY(quint32 handle READ handle CONSTANT)

public:
    using Handle = zel::HandleTable::Handle;

    DashboardView();
    ~DashboardView() override;

    Dashboard *dashboard() const { return m_dashboard; }
    void setDashboard(Dashboard *dashboard);
    Handle handle() const { return m_handle; }

    // The view registered under the handle; null for 0 and for handles never given or freed.
    static DashboardView *lookup(Handle handle);

    Q_INVOKABLE SDashboardView scriptObject();

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void dashboardChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private slots:
    void dashboardDestroyedHandler(QObject *o);

private:
    Dashboard *m_dashboard = nullptr;
    const Handle m_handle;
};

// What scripts hold of a dashboard: its name. A guarded pointer: once the dashboard is gone the
// name reads empty.
class APP_DASHBOARD_EXPORT SDashboard
{
    Q_GADGET
    Q_PROPERTY(QString name READ name)

public:
    SDashboard() = default;
    explicit SDashboard(Dashboard *dashboard);

    Dashboard *dashboard() const;
    QString name() const;

private:
    QPointer<Dashboard> m_dashboard;
};

// "$dashboardManager" of every script engine: `kiosk` is the manager's full-screen switch. Once
// the manager is gone it reads false and writing it does nothing.
class APP_DASHBOARD_EXPORT SDashboardManager
{
    Q_GADGET
    Q_PROPERTY(bool kiosk READ kiosk WRITE setKiosk)

public:
    SDashboardManager() = default;
    explicit SDashboardManager(DashboardManager *manager);

    bool kiosk() const;
    void setKiosk(bool kiosk);

private:
    QPointer<DashboardManager> m_manager;
};

// A dashboard view as scripts hold it: `show` puts a dashboard into the view, as setting its
// `dashboard` does. A gone view or dashboard is logged at debug level and changes nothing.
class APP_DASHBOARD_EXPORT SDashboardView
{
    Q_GADGET

public:
    SDashboardView() = default;
    explicit SDashboardView(DashboardView *view);

    DashboardView *view() const;
    Q_INVOKABLE void show(const SDashboard &dashboard) const;

private:
    QPointer<DashboardView> m_view;
};

Q_DECLARE_METATYPE(SDashboard)
Q_DECLARE_METATYPE(SDashboardManager)
Q_DECLARE_METATYPE(SDashboardView)
