/*
 * Keeps the project's dashboards in one owning list model and the project-wide settings in plain
 * fields beside it. create() takes the process, history and object-factory services from the QML
 * singleton stack, and the manager hands them to each dashboard it makes. Setters emit only on a
 * real change, and fromJson() goes through them, so loading notifies like an edit. Loading runs in
 * a fixed order: dashboards first, then settings, then canvas defaults worked out from the tiles
 * when the document has none.
 */
#include "app/dashboard/dashboardmanager.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardview.h"
#include "app/dashboard/tile.h"

#include "zel/automation/processmanager.h"
#include "zel/core/script/scriptengine.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <limits>

// The QML modules' generated registration functions have no header, so they are declared by hand
// for create() to pass their addresses on.
void qml_register_types_zel_serialize();
void qml_register_types_zel_history();
void qml_register_types_zel_automation();

namespace {

const zel::JsonTypeRegistration<DashboardManager> s_managerType(
        QStringLiteral("DashboardManager"));

// Narrows by saturating instead of wrapping: 2147483648, one past the last int, becomes
// 2147483647.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

DashboardManager::DashboardManager(QObject *parent, zel::ProcessManager *processManager,
                                   zel::ObjectFactoryRegistry *objectFactoryRegistry,
                                   zel::HistoryManager *historyManager)
    : QObject(parent)
    , m_objectFactoryRegistry(objectFactoryRegistry)
    , m_historyManager(historyManager)
    , m_processManager(processManager)
    , m_dashboards(this)
{
    // makeDashboard() dereferences the process manager, so it must not be null; the other two
    // services are only passed on.
    Q_ASSERT_X(m_processManager, "DashboardManager", "m_processManager");
    setObjectName(QStringLiteral("Dashboards"));
    m_dashboards.setObjectOwnership(true);
    m_dashboards.setElementType(&Dashboard::staticMetaObject);
    // Engines may outlive the manager; a gone manager installs nothing.
    zel::ScriptEngine::registerExtension(
            [manager = QPointer<DashboardManager>(this)](zel::ScriptEngine *engine) {
                if (!manager)
                    return;
                // A QJSValue belongs to the engine that made it, so every engine gets its own
                // wrapper, all of them pointing at this one manager.
                QJSEngine *js = engine->jsEngine();
                js->globalObject().setProperty(QStringLiteral("$dashboardManager"),
                                               manager->toScriptValue(engine));
            });
}

DashboardManager::~DashboardManager() = default;

// The factory the QML engine calls for a QML_SINGLETON type. The three modules are imported before
// their singletons are looked up on the stack.
DashboardManager *DashboardManager::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    zel::QmlSingletonStack::importModule(engine, "zel.history", "HistoryManager",
                                         &qml_register_types_zel_history);
    zel::QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                         &qml_register_types_zel_serialize);
    zel::QmlSingletonStack::importModule(engine, "zel.automation", "Programs",
                                         &qml_register_types_zel_automation);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *history = stack->instance<zel::HistoryManager>("zel.history", "HistoryManager");
    auto *factories =
            stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *programs = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
    // No QObject parent is given because the QML engine takes ownership of the singleton a
    // create() function returns.
    auto *manager = new DashboardManager(nullptr, programs, factories, history);
    stack->push(manager);
    return manager;
}

void DashboardManager::setFullscreen(bool fullscreen)
{
    // Stopping on an equal value keeps two-way bindings from looping; the other setters rely on
    // the same check.
    if (m_fullscreen == fullscreen)
        return;
    m_fullscreen = fullscreen;
    emit fullscreenChanged();
}

void DashboardManager::setShowHiddenDashboards(bool show)
{
    if (m_showHiddenDashboards == show)
        return;
    m_showHiddenDashboards = show;
    emit showHiddenDashboardsChanged();
}

void DashboardManager::setEditMode(bool editMode)
{
    if (m_editMode == editMode)
        return;
    m_editMode = editMode;
    emit editModeChanged();
}

void DashboardManager::setDefaultWidth(int width)
{
    if (m_defaultWidth == width)
        return;
    m_defaultWidth = width;
    emit defaultWidthChanged();
}

void DashboardManager::setDefaultHeight(int height)
{
    if (m_defaultHeight == height)
        return;
    m_defaultHeight = height;
    emit defaultHeightChanged();
}

void DashboardManager::setDefaultBorderStyle(BorderStyle borderStyle)
{
    if (m_defaultBorderStyle == borderStyle)
        return;
    m_defaultBorderStyle = borderStyle;
    emit defaultBorderStyleChanged();
}

Dashboard *DashboardManager::find(const QString &name) const
{
    // Names need not be unique: two newDashboard() calls leave two entries called "New Dashboard",
    // and the earlier one is returned. The comparison is case-sensitive.
    for (QObject *object : m_dashboards.objects()) {
        auto *dashboard = qobject_cast<Dashboard *>(object);
        if (dashboard && dashboard->objectName() == name)
            return dashboard;
    }
    return nullptr;
}

DashboardView *DashboardManager::view(double dashboardHandle) const
{
    // Script numbers arrive as doubles, and converting one outside the handle's range to an
    // integer is undefined, so every check comes before the cast. 3.0 passes; 2.5 fails because it
    // truncates to 2.0; NaN and infinity fail the first test.
    if (!std::isfinite(dashboardHandle) || std::trunc(dashboardHandle) != dashboardHandle
        || dashboardHandle < 1.0
        || dashboardHandle > double(std::numeric_limits<zel::HandleTable::Handle>::max()))
        return nullptr;
    return DashboardView::lookup(zel::HandleTable::Handle(dashboardHandle));
}

// Resets only the canvas defaults and the list; full screen, hidden dashboards and edit mode keep
// their values. The list ends up empty, whereas fromJson() leaves at least one dashboard when it
// finds none.
void DashboardManager::clear()
{
    setDefaultWidth(InitialWidth);
    setDefaultHeight(InitialHeight);
    setDefaultBorderStyle(Hidden);
    m_dashboards.setAll({});
}

// The result is not in the list yet: the caller names it and appends it.
Dashboard *DashboardManager::makeDashboard()
{
    return new Dashboard(m_dashboards.objectParent(), m_processManager->nameRegistry(),
                         m_objectFactoryRegistry, m_processManager, m_historyManager);
}

void DashboardManager::newDashboard()
{
    Dashboard *dashboard = makeDashboard();
    // Named before it is appended, so whoever reacts to the new list entry already sees the name.
    dashboard->setObjectName(QStringLiteral("New Dashboard"));
    m_dashboards.append(dashboard);
}

// Edit mode is left out, so it does not travel with the document. The border style is written as
// its number, 1 for Hidden and 2 for Visible.
QJsonValue DashboardManager::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("version"), context->jsonVersion());
    json.insert(QStringLiteral("dashboards"), m_dashboards.toJson(context));
    json.insert(QStringLiteral("fullscreen"), m_fullscreen);
    json.insert(QStringLiteral("showHiddenDashboards"), m_showHiddenDashboards);
    json.insert(QStringLiteral("defaultWidth"), m_defaultWidth);
    json.insert(QStringLiteral("defaultHeight"), m_defaultHeight);
    json.insert(QStringLiteral("defaultBorderStyle"), int(m_defaultBorderStyle));
    return json;
}

void DashboardManager::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // In the oldest form the root object is itself the dashboard, recognised by its type name, so
    // the whole value is built as one object and appended under a fixed name.
    if (object.value(QLatin1String("@type")).toString() == QLatin1String("TileModel")) {
        qInfo() << "[dashboard] Upgrading dashboard version to"
                << zel::JsonContext::CurrentJsonVersion;
        QObject *made = context->constructFromJson(QString(), json, m_dashboards.objectParent(),
                                                   &Dashboard::staticMetaObject);
        if (auto *dashboard = qobject_cast<Dashboard *>(made)) {
            dashboard->setObjectName(QStringLiteral("Dashboard"));
            m_dashboards.append(dashboard);
        } else {
            // Reached with null as well as with an object of another type; deleting null does
            // nothing.
            delete made;
        }
    } else {
        // Set before the dashboards are read, because they are given the same context and may
        // depend on its version. A missing or malformed version leaves the context's own.
        context->setJsonVersion(Tile::wholeNumber(object.value(QLatin1String("version")),
                                                  context->jsonVersion()));
        const QJsonValue dashboards = object.value(QLatin1String("dashboards"));
        if (dashboards.isArray())
            m_dashboards.fromJson(dashboards, context);
    }
    // Covers an empty array, a missing key and a failed upgrade alike, so a load never ends
    // without a dashboard.
    if (m_dashboards.length() == 0)
        newDashboard();

    // Each current value serves as the fallback, so an absent or mistyped key changes nothing and
    // emits nothing.
    setFullscreen(object.value(QLatin1String("fullscreen")).toBool(m_fullscreen));
    setShowHiddenDashboards(
            object.value(QLatin1String("showHiddenDashboards")).toBool(m_showHiddenDashboards));
    setDefaultWidth(Tile::wholeNumber(object.value(QLatin1String("defaultWidth")), m_defaultWidth));
    setDefaultHeight(
            Tile::wholeNumber(object.value(QLatin1String("defaultHeight")), m_defaultHeight));
    // Stored as it stands, like a dashboard's own style.
    setDefaultBorderStyle(BorderStyle(Tile::wholeNumber(
            object.value(QLatin1String("defaultBorderStyle")), int(m_defaultBorderStyle))));

    // Only the presence of the width key decides. A malformed width still counts as present and
    // keeps the current value, while without the key the height and border style read above are
    // overwritten too.
    if (!object.contains(QLatin1String("defaultWidth"))) {
        // Written before the defaults existed: they cover the screen and every tile.
        QRect area(0, 0, InitialWidth, InitialHeight);
        for (QObject *entry : m_dashboards.objects()) {
            if (auto *dashboard = qobject_cast<Dashboard *>(entry)) {
                // With a dashboard spanning x 100 to 2099 and y 50 to 949, the union with 1920 ×
                // 1080 has right edge 2099 and bottom edge 1079, giving defaults of 2100 × 1080.
                // Tiles at negative coordinates add nothing, since only the right and bottom edges
                // are used.
                const QRect bounds = dashboard->boundingRect();
                if (!bounds.isEmpty())
                    area = area.united(bounds);
            }
        }
        // Left plus width is the right edge plus one; in 64 bits, as the edge may be the last int.
        setDefaultWidth(clampToInt(qint64(area.right()) + 1));
        setDefaultHeight(clampToInt(qint64(area.bottom()) + 1));
        setDefaultBorderStyle(Hidden);
    }
}

// Scripts receive a small value holding a guarded pointer, not the QObject itself, so of the
// manager they reach only what SDashboardManager exposes.
QJSValue DashboardManager::toScriptValue(zel::ScriptEngine *engine)
{
    return zel::jsEngineOf(engine)->toScriptValue(SDashboardManager(this));
}

// Must name the same type that toScriptValue() wraps.
QMetaType DashboardManager::scriptType() const
{
    return QMetaType::fromType<SDashboardManager>();
}
