/*
 * Checks the C++, QML and script sides of DashboardView: its handles, the dashboard it shows, how
 * it takes focus, and the wrappers scripts hold for it. The handle counter belongs to the whole
 * process, so the test of the exact numbers has to run before any other test makes a view. The
 * other tests make their own views and dashboards and share only the started program. Many of them
 * destroy an object on purpose and then check that the view or the script notices.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/dashboardview.h"
#include "zel/core/script/scriptengine.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;

class tst_DashboardView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }

    // First: the handles of the first views of the process.
    void handlesAreNeverGivenTwice();
    void shownDashboardAndItsEnd();
    void clickTakesTheFocus();
    void madeFromQml();
    void wrappersInScript();
    void wrappersOfGoneObjects();

private:
    dashtest::Program m_program;
};

// Handles count up from 1, and 0 is never a view. A handle kept after its view has ended must find
// nothing, rather than a newer view that was given the same number.
void tst_DashboardView::handlesAreNeverGivenTwice()
{
    auto first = std::make_unique<DashboardView>();
    auto second = std::make_unique<DashboardView>();
    QCOMPARE(first->handle(), 1u);
    QCOMPARE(second->handle(), 2u);
    QCOMPARE(DashboardView::lookup(1), first.get());
    QCOMPARE(DashboardView::lookup(0), nullptr);
    first.reset();
    QCOMPARE(DashboardView::lookup(1), nullptr);
    auto third = std::make_unique<DashboardView>();
    QCOMPARE(third->handle(), 3u);
    second.reset();
    third.reset();
    // Every view is gone, and still the next handle is a new one.
    auto fourth = std::make_unique<DashboardView>();
    // A counter based on the number of live views would start again at 1 here.
    QCOMPARE(fourth->handle(), 4u);
    QCOMPARE(DashboardView::lookup(3), nullptr);
    QCOMPARE(DashboardView::lookup(4), fourth.get());
    QCOMPARE(fourth->property("handle").toUInt(), 4u);
}

void tst_DashboardView::shownDashboardAndItsEnd()
{
    DashboardView view;
    auto dashboard = m_program.dashboard();
    auto other = m_program.dashboard();
    QSignalSpy spy(&view, &DashboardView::dashboardChanged);
    view.setDashboard(dashboard.get());
    view.setDashboard(dashboard.get());
    // The second call passed the dashboard already shown, so it sends no signal.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(view.dashboard(), dashboard.get());

    view.setDashboard(other.get());
    QCOMPARE(spy.count(), 2);
    // The previous dashboard no longer reaches the view.
    dashboard.reset();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(view.dashboard(), other.get());

    other.reset();
    // The view does not own the dashboard. When the shown one is destroyed, the view falls back to
    // null and reports it like any other change.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(view.dashboard(), nullptr);

    auto third = m_program.dashboard();
    view.setDashboard(third.get());
    view.setDashboard(nullptr);
    // Two more than before: one for showing the third dashboard and one for the null.
    QCOMPARE(spy.count(), 5);
    third.reset();
    // Setting null also cut the tie to the third dashboard, so its end is not reported.
    QCOMPARE(spy.count(), 5);
}

void tst_DashboardView::clickTakesTheFocus()
{
    QQuickWindow window;
    window.resize(400, 300);
    // Holds the focus at the start, so that the click has something to take it from.
    auto *other = new QQuickItem(window.contentItem());
    other->setSize(QSizeF(100, 100));
    other->setFocus(true);
    auto *view = new DashboardView;
    view->setParentItem(window.contentItem());
    view->setPosition(QPointF(200, 0));
    view->setSize(QSizeF(200, 300));
    QVERIFY(view->flags().testFlag(QQuickItem::ItemIsFocusScope));
    // Something inside that takes presses itself, as the tiles do.
    auto *child = new QQuickItem(view);
    child->setSize(QSizeF(50, 50));
    child->setPosition(QPointF(100, 100));
    child->setAcceptedMouseButtons(Qt::LeftButton);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.requestActivate();
    // Activation comes from the window system some time after the request, so this has to wait.
    QTRY_VERIFY(other->hasActiveFocus());

    // The child covers 300 to 350 across and 100 to 150 down in the window, so this point is its
    // centre. The child accepts the press, and the view must take the focus all the same.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(325, 125));
    QTRY_VERIFY(view->hasActiveFocus());

    other->forceActiveFocus();
    QVERIFY(!view->hasActiveFocus());
    // Only 10 pixels inside the view's corner and clear of the child, so this press lands on the
    // view itself.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(210, 10));
    QTRY_VERIFY(view->hasActiveFocus());
}

void tst_DashboardView::madeFromQml()
{
    auto dashboard = m_program.dashboard();
    QQmlComponent component(m_program.engine.get());
    component.setData("import QtQuick\nimport app.dashboard\nDashboardView {}", QUrl());
    // The dashboard is required.
    std::unique_ptr<QObject> missing(component.create());
    QVERIFY(!missing);
    QVERIFY(component.errorString().contains("dashboard"));

    QQmlComponent given(m_program.engine.get());
    given.setData("import QtQuick\nimport app.dashboard\nDashboardView { dashboard: null }",
                  QUrl());
    std::unique_ptr<QObject> made(given.createWithInitialProperties(
            { { "dashboard", QVariant::fromValue(dashboard.get()) } }));
    QVERIFY2(made, qPrintable(given.errorString()));
    auto *view = qobject_cast<DashboardView *>(made.get());
    QVERIFY(view);
    QVERIFY(view->handle() > 0);
    QCOMPARE(DashboardView::lookup(view->handle()), view);
}

void tst_DashboardView::wrappersInScript()
{
    auto dashboard = m_program.dashboard();
    dashboard->setObjectName(QStringLiteral("Reactor"));
    auto elsewhere = m_program.dashboard();
    DashboardView view;
    // The view starts on another dashboard, so that the first show(d) is a real change and is
    // counted.
    view.setDashboard(elsewhere.get());
    // Has to exist before the engine below is made, or the engine would have no $dashboardManager.
    auto manager = std::make_unique<DashboardManager>(nullptr, m_program.s.processManager,
                                                      m_program.s.objectFactoryRegistry,
                                                      m_program.s.historyManager);

    ScriptEngine engine(m_program.s.context, m_program.s.nameRegistry, nullptr);
    QJSEngine *js = engine.jsEngine();
    js->globalObject().setProperty("view", view.toScriptValue(&engine));
    js->globalObject().setProperty("d", dashboard->toScriptValue(&engine));
    QCOMPARE(engine.evalValue("d.name").toString(), QStringLiteral("Reactor"));
    QSignalSpy spy(&view, &DashboardView::dashboardChanged);
    engine.evalValue("view.show(d)");
    QCOMPARE(view.dashboard(), dashboard.get());
    QCOMPARE(spy.count(), 1);
    // Showing it again changes nothing.
    engine.evalValue("view.show(d)");
    QCOMPARE(spy.count(), 1);

    engine.evalValue("$dashboardManager.kiosk = true");
    QVERIFY(manager->fullscreen());
    QCOMPARE(engine.evalValue("$dashboardManager.kiosk").toBool(), true);

    // The wrapper that scriptObject() gives is the same kind of value.
    const SDashboardView wrapper = view.scriptObject();
    QCOMPARE(wrapper.view(), &view);
    // Each scriptType() must name the wrapper type, not the QObject class behind it.
    QCOMPARE(view.scriptType(), QMetaType::fromType<SDashboardView>());
    QCOMPARE(dashboard->scriptType(), QMetaType::fromType<SDashboard>());
    QCOMPARE(manager->scriptType(), QMetaType::fromType<SDashboardManager>());
}

// Script values can outlive the objects they wrap, so each use must cope with a missing object:
// reads give an empty value, and show() logs which side is gone and does nothing.
void tst_DashboardView::wrappersOfGoneObjects()
{
    auto dashboard = m_program.dashboard();
    dashboard->setObjectName(QStringLiteral("Gone soon"));
    auto view = std::make_unique<DashboardView>();
    ScriptEngine engine(m_program.s.context, m_program.s.nameRegistry, nullptr);
    QJSEngine *js = engine.jsEngine();
    js->globalObject().setProperty("view", view->toScriptValue(&engine));
    js->globalObject().setProperty("d", dashboard->toScriptValue(&engine));

    dashboard.reset();
    QCOMPARE(engine.evalValue("d.name").toString(), QString());
    QTest::ignoreMessage(QtDebugMsg, "SDashboardView::show Dashboard is gone");
    engine.evalValue("view.show(d)");
    QCOMPARE(view->dashboard(), nullptr);

    // A live dashboard this time, so the missing view is the only reason for the message.
    auto live = m_program.dashboard();
    js->globalObject().setProperty("live", live->toScriptValue(&engine));
    view.reset();
    QTest::ignoreMessage(QtDebugMsg, "SDashboardView::show DashboardView is gone");
    engine.evalValue("view.show(live)");
}

QTEST_MAIN(tst_DashboardView)
#include "tst_dashboardview.moc"
