#pragma once

#include "app_dashboard_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Dashboard;
class DashboardView;

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class HistoryManager;
class ObjectFactoryRegistry;
class ProcessManager;
} // namespace zel

Q_MOC_INCLUDE("app/dashboard/dashboard.h")
Q_MOC_INCLUDE("app/dashboard/dashboardview.h")

// Every dashboard of the open project, in tab order, with the project-wide dashboard settings
// (default canvas size and border style, full screen, hidden dashboards shown, edit mode).
// Finds dashboards by name and dashboard views by handle, reads and writes the dashboards
// document ("dashboard.json", the oldest single-dashboard form included) and is
// "$dashboardManager" in every script engine. While `fullscreen` is set the dashboard page
// shows its view in the main window's main stack instead of the tab area. Only dashboards
// enter its list; they are QObject descendants of the manager. Nothing here is undoable. QML
// singleton of app.dashboard, made by the engine; GUI thread only.
class APP_DASHBOARD_EXPORT DashboardManager : public QObject,
                                              public zel::JsonSerializable,
                                              public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ObjectListModel *dashboards READ dashboards CONSTANT)
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool showHiddenDashboards READ showHiddenDashboards WRITE setShowHiddenDashboards
                   NOTIFY showHiddenDashboardsChanged)
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode NOTIFY editModeChanged)
    Q_PROPERTY(int defaultWidth READ defaultWidth WRITE setDefaultWidth NOTIFY
                   defaultWidthChanged)
    Q_PROPERTY(int defaultHeight READ defaultHeight WRITE setDefaultHeight NOTIFY
                   defaultHeightChanged)
    Q_PROPERTY(BorderStyle defaultBorderStyle READ defaultBorderStyle WRITE
                   setDefaultBorderStyle NOTIFY defaultBorderStyleChanged)

public:
    // The same values as Dashboard::BorderStyle; there is no project default of the project.
    enum BorderStyle : int { Hidden = 1, Visible = 2 };
    Q_ENUM(BorderStyle)

    static constexpr int InitialWidth = 1920;
    static constexpr int InitialHeight = 1080;

    DashboardManager(QObject *parent, zel::ProcessManager *processManager,
                     zel::ObjectFactoryRegistry *objectFactoryRegistry,
                     zel::HistoryManager *historyManager);
    ~DashboardManager() override;

    static DashboardManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    zel::ObjectListModel *dashboards() { return &m_dashboards; }
    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);
    bool showHiddenDashboards() const { return m_showHiddenDashboards; }
    void setShowHiddenDashboards(bool show);
    bool editMode() const { return m_editMode; }
    void setEditMode(bool editMode);
    int defaultWidth() const { return m_defaultWidth; }
    void setDefaultWidth(int width);
    int defaultHeight() const { return m_defaultHeight; }
    void setDefaultHeight(int height);
    BorderStyle defaultBorderStyle() const { return m_defaultBorderStyle; }
    void setDefaultBorderStyle(BorderStyle borderStyle);

    // The first dashboard of that exact name, in list order; null when none.
    Q_INVOKABLE Dashboard *find(const QString &name) const;
    // The view under the handle; null for anything but a whole number naming a live view
    // (0, fractions, negative numbers and numbers past 32 bits included).
    Q_INVOKABLE DashboardView *view(double dashboardHandle) const;
    Q_INVOKABLE void clear();
    Q_INVOKABLE void newDashboard();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void fullscreenChanged();
    void showHiddenDashboardsChanged();
    void editModeChanged();
    void defaultWidthChanged();
    void defaultHeightChanged();
    void defaultBorderStyleChanged();

private:
    Dashboard *makeDashboard();

    zel::ObjectFactoryRegistry *const m_objectFactoryRegistry;
    zel::HistoryManager *const m_historyManager;
    zel::ProcessManager *const m_processManager;
    bool m_fullscreen = false;
    bool m_showHiddenDashboards = false;
    bool m_editMode = false;
    BorderStyle m_defaultBorderStyle = Hidden;
    int m_defaultWidth = InitialWidth;
    int m_defaultHeight = InitialHeight;
    zel::ObjectListModel m_dashboards;
};
