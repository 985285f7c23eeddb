// The main window as the program starts it, at the screen sizes of small panels: in each view
// every visible text whose elide is off is as wide as its item allows, no two visible texts of
// the view intersect, no text or field that shows a value or a unit cuts it short, no control
// is cut by the window's edge or by a clipping parent that cannot scroll to it, and no control
// lies under another one. Each view is shown with the default and with big buttons; CTest runs
// the cases again at the scale factors 1.5 and 2. A failure names the item by its object name,
// text and parents.

#include "../demosupport.h"
#include "../inprogramtest.h"
#include "../viewgeometrysupport.h"
#include "../../support/frameswaps.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QQmlComponent>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace geometrytest;

// A name of 200 characters, as long as an engineer may give.
QString longName()
{
    QString name;
    while (name.size() < 200)
        name += QStringLiteral("ReactorOutletTemperature");
    return name.left(200);
}

// The values that test a field's or a tile's width: twelve digits, a negative one, NaN and both
// infinities, and a parameter of a 200-character name; set once the project has loaded, as
// JSON holds no NaN.
struct Extreme
{
    const char *name;
    const char *unit;
    const char *value; // as script
};
const Extreme kExtremes[] = {
    { "TwelveDigits", "m³/h", "123456789012" },
    { "Negative", "°C", "-98765.4321" },
    { "NotANumber", "bar", "NaN" },
    { "PlusInfinity", "kg", "Infinity" },
    { "MinusInfinity", "kg", "-Infinity" },
    { nullptr, "%", "-12.5" },
};

QString extremeName(const Extreme &extreme)
{
    return extreme.name ? QString::fromLatin1(extreme.name) : longName();
}

// The project at `path` with the extreme parameters in its calculations, in a section of their
// own. Empty, or what went wrong.
QString addExtremes(const QString &path)
{
    QMap<QString, QByteArray> entries;
    {
        Zip from;
        if (!from.open(path, Zip::READ))
            return from.errorString();
        for (const QString &name : from.entryNames())
            entries.insert(name, from.read(name));
    }
    QJsonObject config = QJsonDocument::fromJson(entries.value(QStringLiteral("userconfig.json")))
                                 .object();
    QJsonArray parameters = config.value(QStringLiteral("parameters")).toArray();
    for (const Extreme &extreme : kExtremes) {
        parameters.append(QJsonObject {
                { QStringLiteral("@type"), QStringLiteral("zel::Parameter") },
                { QStringLiteral("name"), extremeName(extreme) },
                { QStringLiteral("section"), QStringLiteral("Extremes") },
                { QStringLiteral("raw"), QJsonValue::Null },
                { QStringLiteral("persisted"), false },
                { QStringLiteral("components"),
                  QJsonObject { { QStringLiteral("CID_Gui"),
                                  QJsonObject { { QStringLiteral("unit"),
                                                  QString::fromUtf8(extreme.unit) },
                                                { QStringLiteral("displayDecimals"), 1 } } } } },
        });
    }
    config.insert(QStringLiteral("parameters"), parameters);
    entries.insert(QStringLiteral("userconfig.json"), QJsonDocument(config).toJson());
    Zip to;
    if (!to.open(path, Zip::WRITE))
        return to.errorString();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        to.write(it.key(), it.value());
    return to.close() ? QString() : to.errorString();
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class tst_ViewGeometry : public QObject
{
    Q_OBJECT

public:
    explicit tst_ViewGeometry(QQmlApplicationEngine &engine)
        : m_engine(engine)
    {
    }

private slots:
    void initTestCase();
    void views_data();
    void views();
    void cleanup();

private:
    QList<QObject *> openPopups() const;
    // The root of what the one open dialog draws, once it is open.
    QQuickItem *openedDialog() const;
    void addRows(const QStringList &views);
    // Shows the view at the size; the root of what it draws.
    QQuickItem *show(const QString &view, QSize size);
    void check();
    void settle();
    void showMore(QQuickItem *root);

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    QTcpServer m_instrument;
    QPointer<QQuickWindow> m_popout;
    Project *m_project = nullptr;
    // What the test put into the project, and its switch of the flowsheet's mode.
    std::unique_ptr<QObject> m_probe;
    // The program editors that a case zoomed, back at their scale after it.
    QList<QPointer<QQuickItem>> m_zoomed;
    // The object rows of the list pages that a case opened, closed again after it.
    QList<QPointer<QQuickItem>> m_openedHeaders;
    QTemporaryDir m_folder;
};

void tst_ViewGeometry::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *accounts = zel::QmlSingletonStack::get(&m_engine)->instance<AccountManager>(
            "app.core", "AccountManager");
    QVERIFY(accounts);
    // An engineer with every right: every tab and control shows.
    auto *provider = qobject_cast<MemoryLoginProvider *>(accounts->loginProviders()->get(0));
    QVERIFY(provider);
    auto *role = new RoleProxy;
    role->setName(QStringLiteral("engineer"));
    role->setGrantPrivileges(true);
    role->setHardwareConfiguration(true);
    role->setManualControl(true);
    role->setEditPrograms(true);
    role->setEditDashboard(true);
    role->setEditUserProfile(true);
    QVERIFY(provider->addRole(role->clone()).result().ok);
    QVERIFY(provider->storeRole(role).result().ok);
    auto *user = new UserProxy;
    user->setName(QStringLiteral("engineer"));
    user->setPassword(QStringLiteral("Plant-42"));
    user->setRole(QStringLiteral("engineer"));
    QVERIFY(provider->addUser(user).result().ok);
    accounts->login(provider, QStringLiteral("engineer"), QStringLiteral("Plant-42"), QJSValue(),
                    QJSValue());
    QTRY_COMPARE_WITH_TIMEOUT(accounts->activeUser()->name(), QStringLiteral("engineer"), 10000);
    QVERIFY(accounts->activeRole()->hardwareConfiguration());
    // The login popup of the start goes.
    const auto openDialogs = [this] {
        QList<QObject *> dialogs;
        for (QObject *object : m_window->findChildren<QObject *>()) {
            if (object->inherits("QQuickDialog") && object->property("opened").toBool())
                dialogs.append(object);
        }
        return dialogs;
    };
    for (QObject *dialog : openDialogs())
        QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(openDialogs().isEmpty());

    // The demo project fills the views: devices, parameters, controllers, tiles and programs.
    // Its instrument is a loopback port that takes connections and never answers.
    QVERIFY(m_instrument.listen(QHostAddress::LocalHost));
    const QString project = m_folder.filePath(QStringLiteral("Demo.zelp"));
    const QString copied = demotest::copyDemoProject(QStringLiteral(ZEL_DEMO_DIR "/Demo"), project,
                                                     m_instrument.serverPort());
    QVERIFY2(copied.isEmpty(), qPrintable(copied));
    const QString extended = addExtremes(project);
    QVERIFY2(extended.isEmpty(), qPrintable(extended));
    auto *projects = zel::QmlSingletonStack::get(&m_engine)->instance<ProjectManager>(
            "app.core", "ProjectManager");
    QVERIFY(projects);
    QCOMPARE(projects->loadProjectFromZip(project, true), ProjectManager::LoadOk);
    m_project = zel::QmlSingletonStack::get(&m_engine)->instance<Project>("app.core", "Project");
    QVERIFY(m_project);
    // The extreme values, and a tile of each kind on the dashboard that the tab shows.
    QStringList names;
    QStringList values;
    for (const Extreme &extreme : kExtremes) {
        names << extremeName(extreme);
        values << QString::fromLatin1(extreme.value);
    }
    QQmlComponent probe(&m_engine);
    probe.setData(QByteArray(R"(
        import QtQuick
        import zel.core
        import app.dashboard
        import app.flowsheet
        import FusionTweaks
        import zel.automation
        import zel.serialize
        QtObject {
            required property var names
            required property var values
            property string error: ""
            property QtObject program: null
            // The style's scale of what lies under `item`, as the program editor's zoom sets it.
            function zoom(item, scale) {
                item.HierarchyProperties.scale = scale
            }
            function controlMode(on) {
                FlowSheet.currentMode = on ? FlowSheet.Control : FlowSheet.Normal
            }
            Component.onCompleted: {
                // A program of one statement of each kind, as the menu's blueprints make them.
                const sequence = []
                const commands = CommandFactory.commandList
                for (let c = 0; c < commands.length; ++c)
                    sequence.push(JsonContext.newContext().toJson(commands.get(c).blueprint))
                program = JsonContext.newContext().constructFromJson(
                            "zel::Program", { name: "Every Statement", sequence: sequence }, null)
                if (!program || program.sequence.size !== commands.length) {
                    error = "no program of every statement"
                    return
                }
                Programs.programs.append(program)

                const parameters = []
                for (let i = 0; i < names.length; ++i) {
                    const parameter = Context.lookupByName(names[i])
                    if (!parameter) {
                        error = "no parameter " + names[i]
                        return
                    }
                    parameter.value = eval(values[i])
                    parameters.push(parameter)
                }
                const shown = parameters.concat(["ReactorTemperature", "Flow"]
                                                .map(n => Context.lookupByName(n)))
                // A valve on the flowsheet with the values in its label, the setpoint of the
                // demo's loop first.
                if (!FlowSheet.activeSheetSpace)
                    FlowSheet.createNewSheet("Plant")
                const valve = FlowSheet.activeSheetSpace.createNewSymbol("Valve",
                                                                         Qt.point(300, 200))
                if (!valve) {
                    error = "no valve on the flowsheet"
                    return
                }
                valve.controlParameter = Context.lookupByName("ReactorSetpoint")
                parameters.forEach(p => valve.additionalParameters.append(p))
                valve.label.paramVisible = true
                const dashboard = DashboardManager.dashboards.get(0)
                const kinds = ["TileParameters", "TileGraph", "TileText", "TileTextArea",
                               "TileSwitch", "TileDropDownList", "TileButton", "TileBar",
                               "TileImage", "TileLog", "TileTable", "TileProgram",
                               "TileFlowsheet"]
                for (let k = 0; k < kinds.length; ++k) {
                    const tile = dashboard.createTile({ "@type": kinds[k],
                                                        "x": 20 + (k % 5) * 370,
                                                        "y": 20 + Math.floor(k / 5) * 350,
                                                        "width": 350, "height": 330,
                                                        "title": kinds[k] + " " + names[5] })
                    if (!tile) {
                        error = "no tile " + kinds[k]
                        return
                    }
                    if (tile.add)
                        shown.forEach(p => tile.add(p))
                    // The drop-down list gives its parameter an enumeration: a value of its
                    // own.
                    if ("parameter" in tile)
                        tile.parameter = kinds[k] === "TileSwitch" ? Context.lookupByName("Valve")
                                       : kinds[k] === "TileDropDownList"
                                         ? Context.lookupByName("Ramp") : shown[0]
                    if ("text" in tile)
                        tile.text = "123456789012 m³/h"
                }
            }
        })"),
                  QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("Probe.qml"))));
    m_probe.reset(probe.createWithInitialProperties(
            { { QStringLiteral("names"), names }, { QStringLiteral("values"), values } }));
    QObject *made = m_probe.get();
    QVERIFY2(made, qPrintable(probe.errorString()));
    QVERIFY2(made->property("error").toString().isEmpty(),
             qPrintable(made->property("error").toString()));
    // The program is open in the program builder from here on; the page is made ahead of its
    // first showing, soon after the first project.
    const auto automationPages = [this] {
        return findAll(m_window->contentItem(), [](QQuickItem *i) {
            return QByteArray(i->metaObject()->className()).startsWith("AutomationTab");
        });
    };
    QTRY_COMPARE(automationPages().size(), 1);
    const QList<QQuickItem *> automation = automationPages();
    QVERIFY(QMetaObject::invokeMethod(
            automation.first(), "openProgram",
            Q_ARG(QVariant, QVariant::fromValue(made->property("program").value<QObject *>()))));

    // The run at another scale factor draws at it.
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QCOMPARE(m_window->devicePixelRatio(), scale);
    for (QObject *dialog : openDialogs())
        QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(openDialogs().isEmpty());
}

void tst_ViewGeometry::addRows(const QStringList &views)
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bigButtons");
    for (const bool big : { false, true }) {
        for (const QSize size : { QSize(1024, 768), QSize(1280, 800) }) {
            for (const QString &view : views) {
                QTest::addRow("%s %dx%d%s", qPrintable(view), size.width(), size.height(),
                              big ? " big buttons" : "")
                        << view << size << big;
            }
        }
    }
    // The window at its minimum size (an empty size here), with the big buttons that widen
    // the header: the main tabs and the bottom panel's.
    const QStringList smallest { "Dashboard", "Flowsheet", "Program Builder", "Triggers",
                                 "Calculations", "Hardware", "Parameters", "Controllers",
                                 "Messages", "Header" };
    for (const QString &view : smallest) {
        if (views.contains(view))
            QTest::addRow("%s minimum size big buttons", qPrintable(view)) << view << QSize()
                                                                           << true;
    }
}

// The main tabs with the page each shows, the bottom panel's tabs and its window, the dialogs
// of the menu and the property editors of a parameter, a device and a controller with all
// their properties shown; each with the default and with big buttons.
void tst_ViewGeometry::views_data()
{
    addRows({ QStringLiteral("Dashboard"), QStringLiteral("Flowsheet"),
              QStringLiteral("Program Builder"), QStringLiteral("Triggers"),
              QStringLiteral("Calculations"), QStringLiteral("Hardware"),
              QStringLiteral("Parameters"), QStringLiteral("Controllers"),
              QStringLiteral("Messages"), QStringLiteral("Bottom Panel Window"),
              QStringLiteral("About"), QStringLiteral("User Profile"),
              QStringLiteral("Preferences"), QStringLiteral("Open"),
              QStringLiteral("Save As"), QStringLiteral("Header"),
              QStringLiteral("Parameter Properties"), QStringLiteral("Device Properties"),
              QStringLiteral("Controller Properties"), QStringLiteral("Flowsheet Control"),
              QStringLiteral("Program Builder Zoomed") });
}

void tst_ViewGeometry::views()
{
    check();
}

void tst_ViewGeometry::cleanup()
{
    // Rejected as Escape would: a dialog that waits for its answer lets the next one open.
    for (QObject *dialog : openPopups())
        QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(openPopups().isEmpty());
    // The panel goes back into the main window with its window closed.
    if (m_popout)
        m_popout->close();
    m_popout = nullptr;
    for (const QPointer<QQuickItem> &header : std::as_const(m_openedHeaders)) {
        if (header)
            header->setProperty("checked", false);
    }
    m_openedHeaders.clear();
    QMetaObject::invokeMethod(m_probe.get(), "controlMode", Q_ARG(QVariant, false));
    for (const QPointer<QQuickItem> &control : std::as_const(m_zoomed)) {
        if (control) {
            QMetaObject::invokeMethod(m_probe.get(), "zoom",
                                      Q_ARG(QVariant, QVariant::fromValue(control.data())),
                                      Q_ARG(QVariant, 1.0));
        }
    }
    m_zoomed.clear();
    m_project->setBigButtons(false);
}

QList<QObject *> tst_ViewGeometry::openPopups() const
{
    QList<QObject *> popups;
    for (QObject *object : m_window->findChildren<QObject *>()) {
        if (object->inherits("QQuickDialog") && object->property("opened").toBool())
            popups.append(object);
    }
    return popups;
}

void tst_ViewGeometry::check()
{
    QFETCH(QString, view);
    QFETCH(QSize, size);
    QFETCH(bool, bigButtons);
    m_project->setBigButtons(bigButtons);
    QQuickItem *root = show(view, size);
    QVERIFY2(root, qPrintable(view));
    // The program editor holds more statements than a window shows: each of its pages, at the
    // left and scrolled to the right end.
    const QList<QQuickItem *> editors = findAll(root, [](QQuickItem *i) {
        if (i->objectName() != QLatin1String("flickable") || !reallyVisible(i))
            return false;
        for (QQuickItem *p = i->parentItem(); p; p = p->parentItem()) {
            if (QByteArray(p->metaObject()->className()).startsWith("ProgramEditor"))
                return true;
        }
        return false;
    });
    QStringList problems;
    for (int page = 0;; ++page) {
        const QString where = page == 0 ? QString() : QStringLiteral("(page %1) ").arg(page + 1);
        const auto found = [&] {
            QStringList lines = faults(root) + controlsCovered(root);
            // A control the window cuts cannot be reached: a pop-out window has a size of its
            // own.
            if (root->window() == m_window)
                lines += controlsOutside(root, m_window->size());
            return lines;
        };
        // A text that changed after the last frame (a value arriving, a display fetched for
        // its first listener) is laid out on the next one: what a few more frames leave
        // standing is a fault.
        QStringList lines = found();
        for (int again = 0; !lines.isEmpty() && again < 2; ++again) {
            settle();
            lines = found();
        }
        for (const QString &line : std::as_const(lines))
            problems << where + line;
        bool moved = false;
        for (QQuickItem *flickable : std::as_const(editors)) {
            const qreal across = flickable->property("contentWidth").toReal() - flickable->width();
            const qreal down = flickable->property("contentHeight").toReal() - flickable->height();
            if (flickable->property("contentX").toReal() < across - kSlack) {
                flickable->setProperty("contentX", across);
                moved = true;
            } else if (flickable->property("contentY").toReal() < down - kSlack) {
                flickable->setProperty("contentX", 0);
                flickable->setProperty("contentY",
                                       std::min(down, flickable->property("contentY").toReal()
                                                              + flickable->height() * 0.8));
                moved = true;
            }
        }
        if (!moved || page > 40)
            break;
        settle();
    }
    problems.removeDuplicates();
    for (QQuickItem *flickable : std::as_const(editors)) {
        flickable->setProperty("contentX", 0);
        flickable->setProperty("contentY", 0);
    }
    // A failure's message is cut at a length: each fault goes out on a line of its own.
    for (const QString &line : std::as_const(problems))
        qWarning().noquote() << line;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1: %2 faults, the first: %3")
                                                    .arg(view)
                                                    .arg(problems.size())
                                                    .arg(problems.value(0))));
}

QQuickItem *tst_ViewGeometry::openedDialog() const
{
    QObject *dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            const QList<QObject *> open = openPopups();
            dialog = open.size() == 1 ? open.first() : nullptr;
            return dialog != nullptr;
        })) {
        return nullptr;
    }
    // What the dialog draws lies in its popup item.
    auto *contentItem = dialog->property("contentItem").value<QQuickItem *>();
    return contentItem ? contentItem->parentItem() : nullptr;
}

QQuickItem *tst_ViewGeometry::show(const QString &view, QSize size)
{
    if (size.isEmpty())
        size = m_window->minimumSize();
    m_window->resize(size);
    QQuickItem *content = m_window->contentItem();
    // The main tabs by the text of their buttons, the bottom panel's by theirs.
    const QStringList mainTabs { "Dashboard", "Flowsheet", "Program Builder", "Triggers",
                                 "Calculations", "Hardware" };
    QQuickItem *root = nullptr;
    // The dialogs as the menu opens them: what they draw lies in their popup item.
    const QHash<QString, QString> actions {
        { QStringLiteral("About"), QStringLiteral("aboutAction") },
        { QStringLiteral("User Profile"), QStringLiteral("userProfileAction") },
        { QStringLiteral("Preferences"), QStringLiteral("preferencesAction") },
        { QStringLiteral("Save As"), QStringLiteral("saveProjectAsAction") },
        { QStringLiteral("Open"), QStringLiteral("openProjectAction") },
    };
    // "Flowsheet!" is the tab as it is, "Flowsheet" the tab panned to the test's valve.
    const int mainIndex = view == QLatin1String("Flowsheet!")
            ? mainTabs.indexOf(QStringLiteral("Flowsheet"))
            : mainTabs.indexOf(view);
    if (actions.contains(view)) {
        QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
        QObject *entry = menu ? menu->findChild<QObject *>(actions.value(view)) : nullptr;
        if (!entry || !QMetaObject::invokeMethod(entry, "trigger"))
            return nullptr;
        root = openedDialog();
    } else if (view == QLatin1String("Parameter Properties")) {
        // From the name of the first parameter of the panel's groups, as a click on it opens it.
        QQuickItem *panel = show(QStringLiteral("Parameters"), size);
        const QList<QQuickItem *> rows = panel ? findAll(panel, [](QQuickItem *i) {
            return QByteArray(i->metaObject()->className()).startsWith("ParameterDelegateStatic")
                    && i->property("param").value<QObject *>() && reallyVisible(i);
        }) : QList<QQuickItem *>();
        if (rows.isEmpty()
            || !QMetaObject::invokeMethod(rows.first(), "openProperties",
                                          Q_ARG(QVariant, QVariant::fromValue(rows.first())))) {
            return nullptr;
        }
        root = openedDialog();
        if (root)
            showMore(root);
    } else if (view == QLatin1String("Device Properties")
               || view == QLatin1String("Controller Properties")) {
        // The row of the object on the hardware page, opened as a click on its bar opens it,
        // with the groups above it.
        root = show(QStringLiteral("Hardware"), size);
        const QByteArray wanted = view.startsWith(QLatin1String("Device"))
                ? QByteArrayLiteral("zel::ModbusDevice")
                : QByteArrayLiteral("zel::SoftPIDController");
        bool opened = false;
        for (int round = 0; root && !opened && round < 6; ++round) {
            const QList<QQuickItem *> headers = findAll(root, [](QQuickItem *i) {
                return QByteArray(i->metaObject()->className()).startsWith("ObjectHeader")
                        && reallyVisible(i);
            });
            for (QQuickItem *header : headers) {
                auto *row = header->property("delegate").value<QQuickItem *>();
                QObject *object = row ? row->property("modelObject").value<QObject *>() : nullptr;
                if (!object || header->property("checked").toBool())
                    continue;
                const bool target = object->metaObject()->className() == wanted;
                if (target || object->inherits("zel::ContextGroup")) {
                    header->setProperty("checked", true);
                    m_openedHeaders << header;
                    opened = opened || target;
                }
            }
            settle();
        }
        if (!opened)
            return nullptr;
        showMore(root);
    } else if (view == QLatin1String("Program Builder Zoomed")) {
        // The editor zoomed in as Ctrl and the wheel zoom it.
        root = show(QStringLiteral("Program Builder"), size);
        const QList<QQuickItem *> editors = root ? findAll(root, [](QQuickItem *i) {
            return i->objectName() == QLatin1String("rootControl") && reallyVisible(i);
        }) : QList<QQuickItem *>();
        if (editors.isEmpty())
            return nullptr;
        for (QQuickItem *control : editors) {
            m_zoomed << control;
            QMetaObject::invokeMethod(m_probe.get(), "zoom",
                                      Q_ARG(QVariant, QVariant::fromValue(control)),
                                      Q_ARG(QVariant, 1.5));
        }
    } else if (view == QLatin1String("Flowsheet Control")) {
        root = show(QStringLiteral("Flowsheet"), size);
        QMetaObject::invokeMethod(m_probe.get(), "controlMode", Q_ARG(QVariant, true));
    } else if (view == QLatin1String("Header")) {
        QQuickItem *stop = findItem(content, QStringLiteral("stopButton"));
        root = stop ? stop->parentItem() : nullptr;
        while (root && root->parentItem() && root->parentItem() != content
               && !root->inherits("QQuickToolBar"))
            root = root->parentItem();
    } else if (view == QLatin1String("Bottom Panel Window")) {
        QQuickItem *detach = findItem(content, QStringLiteral("detachButton"));
        if (!detach || !QMetaObject::invokeMethod(detach, "clicked"))
            return nullptr;
        if (!QTest::qWaitFor([&] {
                m_popout = m_window->findChild<QQuickWindow *>(QStringLiteral("bottomPanelWindow"));
                if (!m_popout) {
                    for (QWindow *w : QGuiApplication::topLevelWindows()) {
                        if (w->objectName() == QLatin1String("bottomPanelWindow"))
                            m_popout = qobject_cast<QQuickWindow *>(w);
                    }
                }
                return m_popout && m_popout->isExposed();
            })) {
            return nullptr;
        }
        root = m_popout->contentItem();
    } else if (view == QLatin1String("Flowsheet")) {
        root = show(QStringLiteral("Flowsheet!"), size);
        // The sheet pans, as a drag pans it, so that the valve and its label lie in the view's
        // upper left.
        // The page makes the valve's view only once it lies near the window: placed by the
        // valve's own location.
        QQuickItem *editor = root ? findItem(root, QStringLiteral("sheetEditor")) : nullptr;
        QQuickItem *views = editor ? findItem(editor, QStringLiteral("symbolViews")) : nullptr;
        auto *model = views ? views->property("model").value<QAbstractItemModel *>() : nullptr;
        if (!model || model->rowCount() == 0)
            return nullptr;
        QObject *symbol = model->data(model->index(0, 0), model->roleNames().key("modelData"))
                              .value<QObject *>();
        if (!symbol)
            return nullptr;
        const QPointF at = editor->mapToScene(QPointF(symbol->property("location").toPoint()));
        const QPointF wanted = root->mapToScene(QPointF(150, std::min(120.0, root->height() / 4)));
        editor->setPosition(editor->position() + wanted - at);
        settle();
        const QList<QQuickItem *> symbols = findAll(root, [](QQuickItem *i) {
            return QByteArray(i->metaObject()->className()).startsWith("SymbolView");
        });
        if (symbols.isEmpty())
            return nullptr;
        QQuickItem *valve = symbols.first();
        if (shownRect(valve, QRectF(0, 0, valve->width(), valve->height())).isEmpty()) {
            qWarning() << "The valve does not show in the flowsheet of" << root->size()
                       << "at" << valve->mapRectToScene(QRectF(0, 0, valve->width(),
                                                                valve->height()));
            return nullptr;
        }
    } else if (mainIndex >= 0) {
        QQuickItem *tabBar = findItem(content, QStringLiteral("tabBar"));
        if (!tabBar)
            return nullptr;
        const QList<QQuickItem *> buttons = findAll(tabBar, [](QQuickItem *i) {
            return QByteArray(i->metaObject()->className()).startsWith("MainTabButton");
        });
        for (QQuickItem *button : buttons) {
            if (button->property("index").toInt() == mainIndex)
                button->setProperty("checked", true);
        }
        QQuickItem *stack = findItem(content, QStringLiteral("pageStack"));
        if (!stack)
            return nullptr;
        if (!QTest::qWaitFor([&] { return stack->property("currentIndex").toInt() == mainIndex; }))
            return nullptr;
        root = stack->childItems().value(mainIndex);
    } else {
        const QStringList bottomTabs { "Parameters", "Controllers", "Messages" };
        const int bottomIndex = bottomTabs.indexOf(view);
        QQuickItem *tabStack = findItem(content, QStringLiteral("tabStack"));
        if (bottomIndex < 0 || !tabStack)
            return nullptr;
        QQuickItem *panel = tabStack->parentItem();
        QQuickItem *tabBar = nullptr;
        for (QQuickItem *candidate : findAll(panel ? panel->parentItem() : content,
                                             [](QQuickItem *i) {
                                                 return i->objectName() == "tabBar"
                                                         && i->inherits("QQuickTabBar");
                                             })) {
            tabBar = candidate;
        }
        if (!tabBar)
            return nullptr;
        tabBar->setProperty("currentIndex", bottomIndex);
        root = panel ? panel->parentItem() : nullptr;
    }
    if (!QTest::qWaitFor([&] { return m_window->size() == size; }))
        return nullptr;
    settle();
    return root;
}

void tst_ViewGeometry::settle()
{
    // Three swapped frames: layouts settle after the resize and the switch, and what a view
    // makes as it comes near (the flowsheet's label boxes) is made and laid out. A loaded
    // machine can take longer than a wait for one frame.
    for (int frames = 0, tries = 0; frames < 3 && tries < 10; ++tries) {
        if (ztest::nextFrame(m_window, 2000))
            ++frames;
    }
}

void tst_ViewGeometry::showMore(QQuickItem *root)
{
    // Every "Show more..." under `root`, the nested ones that the first ones show too.
    for (int round = 0; round < 8; ++round) {
        const QList<QQuickItem *> buttons = findAll(root, [](QQuickItem *i) {
            return i->objectName() == QLatin1String("propertyEditorShowMore") && reallyVisible(i);
        });
        if (buttons.isEmpty())
            return;
        for (QQuickItem *button : buttons)
            QMetaObject::invokeMethod(button, "clicked");
        settle();
    }
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ztest::writeMemoryLoginConfig(home);
    return ztest::runInMainProgram<tst_ViewGeometry>(home, argc, argv);
}

#include "tst_viewgeometry.moc"
