// The main window on a 1024x768 screen of its own, with no window manager to move or shrink it:
// runMainProgram loads the real main document and the cases run on its event loop. What an
// operator reaches with the pointer must be on the screen, and reachable by keys alone.

#include "../inprogramtest.h"
#include "../pixelsupport.h"
#include "../windowitems.h"
#include "../../support/frameswaps.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QJSValue>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using ptest::sceneRect;

namespace {

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_SmallScreen : public QObject
{
    Q_OBJECT

public:
    explicit tst_SmallScreen(QQmlApplicationEngine &engine)
        : m_engine(engine)
    {
    }

private slots:
    void initTestCase();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void plantButtonsActAboveADialog_data();
    void plantButtonsActAboveADialog();
    void bottomPanelTabsByKey();
    void menuByKey();
    void tabKeysTakeTheFocus();
    void hardwareRowsReachable();
    void paletteRowsReachable();
    void paletteByKey();
    void tabShowsEveryStop_data();
    void tabShowsEveryStop();

private:
    template<typename T> T *singleton(const char *uri, const char *name)
    {
        return zel::QmlSingletonStack::get(&m_engine)->instance<T>(uri, name);
    }
    QQuickItem *item(const char *name, const char *type = "") const
    {
        return findItem(m_window->contentItem(), name, type);
    }
    // The header's STOP and ABORT, not the program editor's stop button.
    QQuickItem *plantButton(const char *name) const { return item(name, "EmergencyStopButton"); }
    static QQuickItem *findItem(QQuickItem *root, const char *name, const char *type)
    {
        return ztest::findItem(root, name, type);
    }
    QList<QObject *> openDialogs() const { return ztest::openDialogs(m_window); }
    QObject *openPreferences();
    // The dimming a modal popup lays over the window behind it, while it is shown.
    QQuickItem *shownDimmer(QObject *popup) const;
    static QQuickItem *popupItemOf(QObject *popup);
    QQuickItem *showModbusDevice();
    void click(QQuickItem *target) { ztest::click(m_window, target); }
    void activate()
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
    }

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    // The screenshots' names begin with it.
    QString m_shotPrefix = QStringLiteral("smallscreen");
    Project *m_project = nullptr;
    AccountManager *m_accounts = nullptr;
};

QObject *tst_SmallScreen::openPreferences()
{
    QQmlExpression open(qmlContext(m_window), m_window,
                        QStringLiteral("ZelDialogs.customDialogHelper(window, "
                                       "'app.projectsettings', 'ProjectSettingsDialog', {})"));
    open.evaluate();
    if (open.hasError())
        return nullptr;
    QObject *dialog = nullptr;
    (void)QTest::qWaitFor([&] {
        const QList<QObject *> dialogs = openDialogs();
        dialog = dialogs.size() == 1 ? dialogs.first() : nullptr;
        return dialog != nullptr;
    });
    return dialog;
}

// The item of an open popup: the child of the window's overlay that holds its content.
QQuickItem *tst_SmallScreen::popupItemOf(QObject *popup)
{
    QQuickItem *item = popup->property("contentItem").value<QQuickItem *>();
    while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay"))
        item = item->parentItem();
    return item && item->parentItem() ? item : nullptr;
}

QQuickItem *tst_SmallScreen::shownDimmer(QObject *popup) const
{
    QQuickItem *popupItem = popupItemOf(popup);
    if (!popupItem)
        return nullptr;
    // The overlay stacks the dimming just below the popup.
    const QList<QQuickItem *> siblings = popupItem->parentItem()->childItems();
    const qsizetype at = siblings.indexOf(popupItem);
    QQuickItem *below = at > 0 ? siblings.at(at - 1) : nullptr;
    if (!below || below->inherits("QQuickPopupItem") || !below->isVisible()
        || below->opacity() < 0.5 || below->size() != popupItem->parentItem()->size())
        return nullptr;
    return below;
}

void tst_SmallScreen::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_project = singleton<Project>("app.core", "Project");
    m_accounts = singleton<AccountManager>("app.core", "AccountManager");
    // The screen in logical pixels: 1024x768, or the one a further run names (a wider screen, or
    // a larger one at a scale factor).
    const QString size = qEnvironmentVariable("ZEL_TEST_SCREEN_SIZE", QStringLiteral("1024x768"));
    QCOMPARE(m_window->screen()->geometry(),
             QRect(0, 0, size.section(QLatin1Char('x'), 0, 0).toInt(),
                   size.section(QLatin1Char('x'), 1, 1).toInt()));
    if (size != QLatin1String("1024x768"))
        m_shotPrefix += QLatin1Char('-') + size;
    // Nobody is logged in at start: the login popup is closed, and the test takes the rights.
    QObject *login = nullptr;
    QTRY_VERIFY((login = openDialogs().value(0)));
    QCOMPARE(login->property("title").toString(), QStringLiteral("Login"));
    QMetaObject::invokeMethod(login, "close");
    QTRY_VERIFY(openDialogs().isEmpty());
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    QTRY_COMPARE(programs->runningPrograms(), 0);
    // STOP and ABORT make the controllers safe.
    programs->setIdleProgram(nullptr);
    programs->setAbortProgram(nullptr);
    m_accounts->activeUser()->setName(QStringLiteral("operator"));
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    role->setEditDashboard(true);
    role->setManualControl(true);
    role->setHardwareConfiguration(true);
}

void tst_SmallScreen::windowFitsTheScreen_data()
{
    QTest::addColumn<bool>("bigButtons");
    QTest::newRow("default buttons") << false;
    QTest::newRow("big buttons") << true;
}

// The window opened on the screen's free area, not at its default 1280x800 that would put the
// header's right end or the bottom panel's foot off the screen; STOP, ABORT, the menu button and
// the bottom panel's tab bar lie on the screen and in the window, with the big buttons too
// (screenshots/smallscreen*-window-*.png).
void tst_SmallScreen::windowFitsTheScreen()
{
    QFETCH(bool, bigButtons);
    m_project->setBigButtons(bigButtons);
    const auto restore = qScopeGuard([&] { m_project->setBigButtons(false); });
    const QRect screen = m_window->screen()->availableGeometry();
    QVERIFY2(screen.contains(m_window->frameGeometry()), qPrintable(describe(m_window->frameGeometry())));
    QCOMPARE(m_window->size(), screen.size());
    QVERIFY(m_window->minimumWidth() <= screen.width());
    // The bottom panel is made after the window's first frame.
    QTRY_VERIFY(item("detachButton"));

    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(),
                 image.deviceIndependentSize().toSize() == m_window->size()));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/%1-window-%2.png")
                               .arg(m_shotPrefix, bigButtons ? QStringLiteral("big")
                                                             : QStringLiteral("default"))));
    const QRect window(QPoint(), m_window->size());
    const struct {
        const char *name;
        const char *type;
    } buttons[] = { { "stopButton", "EmergencyStopButton" },
                    { "abortButton", "EmergencyStopButton" },
                    { "menuButton", "" },
                    { "parametersButton", "" },
                    { "controllersButton", "" },
                    { "messagesButton", "" },
                    { "detachButton", "" } };
    for (const auto &[name, type] : buttons) {
        QQuickItem *button = item(name, type);
        QVERIFY2(button && button->isVisible(), name);
        QTRY_VERIFY2(window.contains(sceneRect(button)),
                     qPrintable(QLatin1String(name) + QLatin1Char(' ')
                                + describe(sceneRect(button))));
    }
}

void tst_SmallScreen::plantButtonsActAboveADialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("STOP") << QStringLiteral("stopButton");
    QTest::newRow("ABORT") << QStringLiteral("abortButton");
}

// With the preferences open in front, a click on STOP or ABORT acts at once: the controller is
// made safe, and the dialog stays open with its dimming over the window behind it.
void tst_SmallScreen::plantButtonsActAboveADialog()
{
    QFETCH(QString, button);
    activate();
    auto *context = singleton<zel::Context>("zel.core", "Context");
    zel::SoftPIDController pid { nullptr, context };
    pid.controller()->setState(zel::Controller::Setpoint);
    QObject *dialog = openPreferences();
    QVERIFY(dialog);
    const auto closeDialog = qScopeGuard([dialog] { QMetaObject::invokeMethod(dialog, "close"); });
    QTRY_VERIFY(shownDimmer(dialog));
    // A point of the window behind the dialog, clear of it and of the header.
    const QPoint behind(10, m_window->height() - 10);
    QImage before;
    QTRY_VERIFY((before = m_window->grabWindow(), !before.isNull()));

    QQuickItem *target = plantButton(button.toLatin1().constData());
    QVERIFY(target && target->isVisible());
    click(target);
    QTRY_COMPARE(pid.controller()->state(), zel::Controller::Safe);
    QCOMPARE(openDialogs(), QList<QObject *>({ dialog }));
    QVERIFY2(shownDimmer(dialog), "the dimming behind the dialog went");
    const QImage after = m_window->grabWindow();
    QVERIFY2(ptest::distance(after.pixel(behind), before.pixel(behind)) < 8,
             qPrintable(QColor(before.pixel(behind)).name() + QLatin1String(" became ")
                        + QColor(after.pixel(behind)).name()));
}

// Alt+1, Alt+2 and Alt+3 show the bottom panel's tabs wherever the focus is in the window; with a
// dialog in front the keys are the dialog's.
void tst_SmallScreen::bottomPanelTabsByKey()
{
    activate();
    QQuickItem *stack = item("tabStack");
    QVERIFY(stack);
    const auto shown = [&] { return stack->property("currentIndex").toInt(); };
    const struct {
        Qt::Key key;
        int tab;
    } presses[] = { { Qt::Key_3, 2 }, { Qt::Key_1, 0 }, { Qt::Key_2, 1 }, { Qt::Key_3, 2 } };
    for (const auto &press : presses) {
        QTest::keyClick(m_window, press.key, Qt::AltModifier);
        QTRY_COMPARE(shown(), press.tab);
    }
    QObject *dialog = openPreferences();
    QVERIFY(dialog);
    const auto closeDialog = qScopeGuard([dialog] { QMetaObject::invokeMethod(dialog, "close"); });
    QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), 2);
}

// The first Tab stop under `root` that can be seen.
static QQuickItem *visibleField(QQuickItem *root)
{
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (child->activeFocusOnTab() && child->isEnabled() && child->width() > 0)
            return child;
        if (QQuickItem *found = visibleField(child))
            return found;
    }
    return nullptr;
}

// Alt+D and its kin, and Alt+1/2/3, switch as a click on the tab does: the keyboard's focus goes
// to the tab, not left on a field of the page that the switch hid.
void tst_SmallScreen::tabKeysTakeTheFocus()
{
    // Puts the focus on `field` as a click would, switches `stack` to `index` by Alt+`key`, and
    // checks that the focus went to an item shown, out of the `left` page.
    const auto switchAway = [this](QQuickItem *field, Qt::Key key, QQuickItem *stack, int index,
                                   QQuickItem *left) {
        field->forceActiveFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(m_window->activeFocusItem(), field);
        QTest::keyClick(m_window, key, Qt::AltModifier);
        QTRY_COMPARE(stack->property("currentIndex").toInt(), index);
        QQuickItem *focused = m_window->activeFocusItem();
        QVERIFY(focused);
        QVERIFY2(focused->isVisible(), focused->metaObject()->className());
        QVERIFY(!left->isAncestorOf(focused));
    };

    activate();
    QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
    QQuickItem *pages = item("pageStack");
    QTRY_COMPARE(pages->property("currentIndex").toInt(), 2);
    QQuickItem *programs = pages->childItems().value(2);
    QVERIFY(programs);
    // The statement palette's filter.
    QQuickItem *field = findItem(programs, "searchField", "");
    QVERIFY(field && field->isVisible());
    switchAway(field, Qt::Key_D, pages, 0, programs);
    if (QTest::currentTestFailed())
        return;

    QQuickItem *bottomTabs = item("tabStack");
    QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(bottomTabs->property("currentIndex").toInt(), 0);
    QQuickItem *parametersTab = bottomTabs->childItems().value(0);
    QQuickItem *parameterField = parametersTab ? visibleField(parametersTab) : nullptr;
    QVERIFY(parameterField);
    switchAway(parameterField, Qt::Key_3, bottomTabs, 2, parametersTab);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(bottomTabs->property("currentIndex").toInt(), 0);
}

// F10 opens the menu with its first entry current: Escape closes it, Return on the entry opens
// "Preferences..."; behind a dialog the key does not open the menu.
void tst_SmallScreen::menuByKey()
{
    activate();
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    QTest::keyClick(m_window, Qt::Key_F10);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());

    QTest::keyClick(m_window, Qt::Key_F10);
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    QTest::keyClick(m_window, Qt::Key_Return);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialogs().value(0)));
    const auto closeDialog = qScopeGuard([dialog] { QMetaObject::invokeMethod(dialog, "close"); });
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Preferences"));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTest::keyClick(m_window, Qt::Key_F10);
    QCoreApplication::processEvents();
    QVERIFY(!menu->property("visible").toBool());
}

// On the Hardware tab a device's register mapping row is wider than the page at 1024 px: the
// page scrolls sideways, so that its Polled switch, its delete and its menu button come into
// the view (screenshots/smallscreen-hardware.png).
// The Hardware tab, shown by its key, holding one Modbus device with one register mapping, its
// row open; the page's scroll area.
QQuickItem *tst_SmallScreen::showModbusDevice()
{
    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    auto *json = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    json->fromJson(deviceTree, QJsonDocument::fromJson(R"({"deviceTree": [
                       {"@type": "zel::ModbusDevice", "objectName": "Plc", "mapping": [
                           {"@type": "zel::ModbusDeviceParameter",
                            "objectName": "ReactorJacketTemperatureSetpoint"}]}]})").object());
    m_window->requestActivate();
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QQuickItem *content = nullptr;
    if (!QTest::qWaitFor([&] {
            return (content = item("hardwareContent"))
                    && content->property("item").value<QQuickItem *>();
        }))
        return nullptr;
    auto *flickable = content->property("item").value<QQuickItem *>();
    // The device's row opens by its arrow.
    QQuickItem *arrow = nullptr;
    if (!QTest::qWaitFor([&] {
            return (arrow = findItem(flickable, "objectHeaderArrow", "")) && arrow->isVisible();
        }))
        return nullptr;
    if (!findItem(flickable, "mappingMenuButton", ""))
        click(arrow);
    return QTest::qWaitFor([&] { return findItem(flickable, "mappingMenuButton", ""); })
            ? flickable : nullptr;
}

void tst_SmallScreen::hardwareRowsReachable()
{
    QQuickItem *flickable = showModbusDevice();
    QVERIFY(flickable);
    const QRect window(QPoint(), m_window->size());
    for (const char *name : { "mappingPolled", "mappingRemove", "mappingMenuButton" }) {
        QQuickItem *control = findItem(flickable, name, "");
        QVERIFY2(control && control->isVisible(), name);
        // Scrolled as far as the page allows towards the control.
        const QRectF inContent = control->mapRectToItem(
                flickable->property("contentItem").value<QQuickItem *>(),
                QRectF(0, 0, control->width(), control->height()));
        const qreal widest = qMax(0.0, flickable->property("contentWidth").toReal()
                                                - flickable->width());
        flickable->setProperty("contentX",
                               qBound(0.0, inContent.right() - flickable->width() + 4, widest));
        QTRY_VERIFY2(flickable->mapRectToScene(QRectF(0, 0, flickable->width(),
                                                      flickable->height()))
                             .contains(control->mapRectToScene(QRectF(0, 0, control->width(),
                                                                     control->height()))),
                     qPrintable(QLatin1String(name) + QLatin1Char(' ')
                                + describe(sceneRect(control)) + QLatin1String(" outside ")
                                + describe(sceneRect(flickable))));
        QVERIFY(window.contains(sceneRect(control)));
    }
    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(), !image.isNull()));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/smallscreen-hardware.png")));
    flickable->setProperty("contentX", 0);
    QTest::keyClick(m_window, Qt::Key_D, Qt::AltModifier);
}

// In the program builder's statement palette at 1024 px, the RAMP row, found through the filter,
// is wider than the palette: the list scrolls sideways until its DURATION field is in view.
void tst_SmallScreen::paletteRowsReachable()
{
    activate();
    QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(item("pageStack")->property("currentIndex").toInt(), 2);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = item("blueprints")) && list->isVisible());
    // The palette's own filter, beside its list.
    QQuickItem *filter = findItem(list->parentItem(), "searchField", "");
    QVERIFY(filter && filter->isVisible());
    // The program editor takes the focus once the page has settled: the operator clicks the
    // filter again until it is there.
    QTRY_VERIFY((click(filter), filter->hasActiveFocus()));
    for (const char c : QByteArray("ramp"))
        QTest::keyClick(m_window, c);
    QQuickItem *duration = nullptr;
    QTRY_VERIFY((duration = findItem(list, "durationField", "")) && duration->isVisible());
    const QRectF inContent = duration->mapRectToItem(
            list->property("contentItem").value<QQuickItem *>(),
            QRectF(0, 0, duration->width(), duration->height()));
    const qreal widest = qMax(0.0, list->property("contentWidth").toReal() - list->width());
    list->setProperty("contentX", qBound(0.0, inContent.right() - list->width() + 4, widest));
    QTRY_VERIFY2(QRectF(sceneRect(list)).contains(QRectF(sceneRect(duration))),
                 qPrintable(describe(sceneRect(duration)) + QLatin1String(" outside ")
                            + describe(sceneRect(list))));
    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(), !image.isNull()));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/smallscreen-palette.png")));
    list->setProperty("contentX", 0);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTest::keyClick(m_window, Qt::Key_D, Qt::AltModifier);
}

// The statement palette is one Tab stop after its filter: Down picks the next command, Return
// appends it to the open program; F2 goes into the row's fields, Escape back to the list.
void tst_SmallScreen::paletteByKey()
{
    activate();
    QTest::keyClick(m_window, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(item("pageStack")->property("currentIndex").toInt(), 2);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = item("blueprints")) && list->isVisible());
    QQuickItem *filter = findItem(list->parentItem(), "searchField", "");
    QVERIFY(filter);
    QTRY_VERIFY((click(filter), filter->hasActiveFocus()));
    QTest::keyClick(m_window, Qt::Key_Tab);
    QTRY_VERIFY(list->hasActiveFocus());
    // From the top: SET, CONTROL, RAMP.
    list->setProperty("currentIndex", 0);
    QTest::keyClick(m_window, Qt::Key_Down);
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    QQmlExpression last(qmlContext(m_window), m_window, QStringLiteral(R"(
        (function() {
            const sequence = Programs.programs.get(0).sequence
            return sequence.size + " " + (sequence.size ? sequence.get(sequence.size - 1).command
                                                        : "")
        })())"));
    QCOMPARE(last.evaluate().toString(), QStringLiteral("0 "));
    const auto clearProgram = qScopeGuard([&] {
        QQmlExpression clear(qmlContext(m_window), m_window,
                             QStringLiteral("Programs.programs.get(0).sequence.clear()"));
        clear.evaluate();
    });
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(last.evaluate().toString(), QStringLiteral("1 RAMP"));
    QVERIFY(list->hasActiveFocus());

    auto *row = list->property("currentItem").value<QQuickItem *>();
    QVERIFY(row);
    QTest::keyClick(m_window, Qt::Key_F2);
    QQuickItem *field = m_window->activeFocusItem();
    QVERIFY(field && field != row && row->isAncestorOf(field));
    QCOMPARE(field->objectName(), QStringLiteral("paramField"));
    // Tab stays among the row's fields.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY2(row->isAncestorOf(m_window->activeFocusItem()),
                 qPrintable(m_window->activeFocusItem()->objectName()));
    }
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(m_window->activeFocusItem(), row);
    QVERIFY(list->hasActiveFocus());
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    QTest::keyClick(m_window, Qt::Key_D, Qt::AltModifier);
}

// A Tab through a tab page, around until the first stop comes back (on the dashboard also with
// more parameters than the bottom panel shows at once, in the program builder with more
// statements than its editor shows, a comment among them and rows wider than the editor): every
// stop draws its focus (its area changes as the focus comes and goes again) and lies inside the
// window and inside every view that clips it, which scrolls to it.
void tst_SmallScreen::tabShowsEveryStop_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("parameters");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("tiles");
    QTest::newRow("dashboard, new project") << 0 << 0 << QStringList() << false;
    QTest::newRow("dashboard, parameters beyond the panel") << 0 << 12 << QStringList() << false;
    QTest::newRow("dashboard, a tile of each kind that takes keys") << 0 << 4 << QStringList()
                                                                     << true;
    QTest::newRow("flowsheet") << 1 << 0 << QStringList() << false;
    QTest::newRow("program builder, empty program") << 2 << 0 << QStringList() << false;
    QStringList statements;
    for (int i = 0; i < 6; ++i)
        statements << QStringLiteral("COMMENT") << QStringLiteral("RAMP") << QStringLiteral("SET")
                   << QStringLiteral("WAIT");
    QTest::newRow("program builder, statements beyond the editor") << 2 << 0 << statements
                                                                    << false;
    QTest::newRow("triggers") << 3 << 0 << QStringList() << false;
    QTest::newRow("calculations") << 4 << 0 << QStringList() << false;
    QTest::newRow("hardware, a Modbus device") << 5 << 0 << QStringList() << false;
}

void tst_SmallScreen::tabShowsEveryStop()
{
    QFETCH(int, page);
    QFETCH(int, parameters);
    QFETCH(QStringList, statements);
    // The first program, open in the program builder's editor, takes the statements.
    QQmlExpression append(qmlContext(m_window), m_window, QStringLiteral(R"(
        (function(commands) {
            const sequence = Programs.programs.get(0).sequence
            for (const command of commands)
                StatementTreeSelection.paste(sequence, sequence.size, JsonContext.newContext()
                                             .toJson(CommandFactory.lookupClass(command).blueprint))
            return sequence.size
        }))"));
    QJSValue appendTo = append.evaluate().value<QJSValue>();
    QVERIFY2(!append.hasError(), qPrintable(append.error().toString()));
    QCOMPARE(appendTo.call({ m_engine.toScriptValue(statements) }).toInt(), statements.size());
    const auto clearProgram = qScopeGuard([&] {
        QQmlExpression clear(qmlContext(m_window), m_window,
                             QStringLiteral("Programs.programs.get(0).sequence.clear()"));
        clear.evaluate();
    });
    // Registered parameters of one section, more than the panel shows at once.
    auto *context = singleton<zel::Context>("zel.core", "Context");
    QObject owner;
    for (int i = 0; i < parameters; ++i) {
        auto *parameter = new zel::Parameter(&owner, context);
        parameter->setSection(QStringLiteral("Reactor"));
        parameter->setName(QStringLiteral("TI%1").arg(100 + i));
    }
    // The dashboard's tiles that take the keyboard, on parameters of their own.
    QFETCH(bool, tiles);
    if (tiles) {
        QQmlExpression add(qmlContext(m_window), m_window, QStringLiteral(R"(
            (function(parameters) {
                const dashboard = DashboardManager.dashboards.get(0)
                const made = [
                    { "@type": "TileButton", x: 10, y: 10, width: 120, height: 60,
                      title: "Start" },
                    { "@type": "TileSwitch", x: 140, y: 10, width: 200, height: 40 },
                    { "@type": "TileTextArea", x: 350, y: 10, width: 200, height: 60 },
                    { "@type": "TileDropDownList", x: 560, y: 10, width: 200, height: 40 },
                    { "@type": "TileParameters", x: 10, y: 80, width: 260, height: 160 },
                    { "@type": "TileProgram", x: 280, y: 80, width: 260, height: 160 },
                    { "@type": "TileTable", x: 550, y: 80, width: 300, height: 160 },
                    { "@type": "TileLog", x: 10, y: 250, width: 400, height: 160 }
                ].map(json => dashboard.createTile(json))
                made[1].parameter = parameters[0]
                made[2].parameter = parameters[1]
                made[3].parameter = parameters[2]
                made[4].parameters.append(parameters[3])
                made[5].program = Programs.programs.get(0)
                return made.filter(tile => tile !== null).length
            }))"));
        QJSValue addTo = add.evaluate().value<QJSValue>();
        QVERIFY2(!add.hasError(), qPrintable(add.error().toString()));
        QJSValue parameterList = m_engine.newArray(parameters);
        const QList<QObject *> made = owner.children();
        for (int i = 0; i < parameters; ++i)
            parameterList.setProperty(i, m_engine.newQObject(made.at(i)));
        QJSValue count = addTo.call({ parameterList });
        QVERIFY2(!count.isError(), qPrintable(count.toString()));
        QCOMPARE(count.toInt(), 8);
    }
    // The tiles go before their parameters do.
    const auto clearDashboard = qScopeGuard([&] {
        if (!tiles)
            return;
        QQmlExpression clear(qmlContext(m_window), m_window,
                             QStringLiteral("DashboardManager.dashboards.get(0).clear()"));
        clear.evaluate();
    });
    if (page == 5)
        QVERIFY(showModbusDevice());
    activate();
    QTest::keyClick(m_window, "DFPTCH"[page], Qt::AltModifier);
    QTRY_COMPARE(item("pageStack")->property("currentIndex").toInt(), page);
    QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(item("tabStack")->property("currentIndex").toInt(), 0);
    // The pointer rests on the logo, away from every stop.
    QTest::mouseMove(m_window, QPoint(12, 12));
    const QRect window(QPoint(), m_window->size());
    // The frame that shows the focus as it is now, then its picture.
    const auto grab = [this] {
        ztest::nextFrame(m_window, 1000);
        return m_window->grabWindow();
    };
    QTest::keyClick(m_window, Qt::Key_Tab);
    QQuickItem *first = m_window->activeFocusItem();
    QImage focused = grab();
    QStringList unseen;
    int stops = 0;
    for (QQuickItem *stop = first; stops < 120; ++stops) {
        const QRect area = sceneRect(stop);
        const QString name = QString::fromLatin1(stop->metaObject()->className())
                                     .section(QLatin1Char('_'), 0, 0)
                + QLatin1Char('/') + stop->objectName() + QLatin1Char(' ') + describe(area);
        // In the window and in view: all but a sliver of its edge (the parameter groups cut the
        // foot of their last row by a few pixels, a matter of the groups' own height), or as much
        // of it as the view holds (a device's header as wide as its widest row, the palette's
        // row as wide as its widest neighbour).
        const auto mostlyIn = [&area](const QRect &view) {
            const QRect seen = area & view;
            return seen.width() * 4 >= qMin(area.width(), view.width()) * 3
                    && seen.height() * 4 >= qMin(area.height(), view.height()) * 3;
        };
        QRect shownArea = window;
        for (QQuickItem *p = stop->parentItem(); p; p = p->parentItem()) {
            if (p->clip() || p->inherits("QQuickFlickable")) {
                QVERIFY2(mostlyIn(sceneRect(p)), qPrintable(name + QLatin1String(" outside its view ")
                                                            + describe(sceneRect(p))));
                shownArea &= sceneRect(p);
            }
        }
        QVERIFY2(mostlyIn(shownArea), qPrintable(name + QLatin1String(" outside the window")));
        // A statement's text of several lines types Tab as a tab, and is left by Ctrl+Tab.
        const QByteArray type = stop->metaObject()->className();
        const bool typesTabs = type.startsWith("StatementTextArea")
                || type.startsWith("StatementMultilineExpressionEditor");
        QTest::keyClick(m_window, Qt::Key_Tab,
                        typesTabs ? Qt::ControlModifier : Qt::NoModifier);
        QQuickItem *next = m_window->activeFocusItem();
        QVERIFY(next && next != stop);
        const QImage unfocused = grab();
        int changed = 0;
        const QRect shown = area & window;
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            for (int x = shown.left(); x <= shown.right(); ++x) {
                if (ptest::distance(focused.pixel(x, y), unfocused.pixel(x, y)) > 40)
                    ++changed;
            }
        }
        if (changed < 8)
            unseen << name;
        focused = unfocused;
        stop = next;
        if (stop == first)
            break;
    }
    QVERIFY2(stops > 10 + parameters && stops < 120, qPrintable(QString::number(stops)));
    QVERIFY2(unseen.isEmpty(), qPrintable(QLatin1String("no focus shown: ")
                                          + unseen.join(QLatin1String(", "))));
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    return ztest::runInMainProgram<tst_SmallScreen>(home, argc, argv);
}

#include "tst_smallscreen.moc"
