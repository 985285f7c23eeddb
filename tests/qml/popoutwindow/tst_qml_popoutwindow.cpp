#include <QDir>
#include <QKeySequence>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A pop-out as views make it: a required object to show, its name as the title, and closing
// itself when that object goes.
const char *const shownSource = R"(
import QtQuick
import app.components

PopoutWindow {
    required property QtObject shown

    title: shown ? shown.objectName : ""
    color: "#102030"
    onShownChanged: {
        if (!shown)
            close()
    }

    Rectangle {
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 20
        color: "#e04010"
    }
}
)";

} // namespace

class tst_PopoutWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsItselfAtDefaultSize();
    void fullScreenKeys_data();
    void fullScreenKeys();
    void closingDestroys();
    void closesWhenShownObjectGoes();

private:
    QQuickWindow *create(QObject *shown);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_component;
};

void tst_PopoutWindow::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData(shownSource, QUrl(QStringLiteral("popout.qml")));
    QVERIFY2(m_component->isReady(), qPrintable(m_component->errorString()));
}

void tst_PopoutWindow::cleanup()
{
    m_component.reset();
    m_engine.reset();
}

// Made as views make it with createObject(), owned by the script side, so that destroy() may
// end it.
QQuickWindow *tst_PopoutWindow::create(QObject *shown)
{
    QObject *object = m_component->createWithInitialProperties(
            {{QStringLiteral("shown"), QVariant::fromValue(shown)}});
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return qobject_cast<QQuickWindow *>(object);
}

void tst_PopoutWindow::showsItselfAtDefaultSize()
{
    QObject shown;
    shown.setObjectName(QStringLiteral("Sheet 1"));
    QPointer<QQuickWindow> window = create(&shown);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(640, 400));
    QCOMPARE(window->title(), QStringLiteral("Sheet 1"));
    shown.setObjectName(QStringLiteral("Renamed"));
    QCOMPARE(window->title(), QStringLiteral("Renamed"));

    // The content fills the window inside its margins over the window's own colour.
    QImage image;
    QTRY_VERIFY((image = window->grabWindow(), image.pixel(320, 200) == qRgb(0xe0, 0x40, 0x10)));
    QCOMPARE(image.size(), QSize(640, 400));
    QCOMPARE(image.pixel(5, 5), qRgb(0x10, 0x20, 0x30));
    QCOMPARE(image.pixel(630, 390), qRgb(0x10, 0x20, 0x30));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/components-popoutwindow.png")));
    delete window;
}

void tst_PopoutWindow::fullScreenKeys_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::FullScreen);
    QVERIFY(!bindings.isEmpty());
    for (const QKeySequence &sequence : bindings)
        QTest::newRow(qPrintable(sequence.toString())) << sequence;
}

void tst_PopoutWindow::fullScreenKeys()
{
    QFETCH(QKeySequence, sequence);
    QObject shown;
    QPointer<QQuickWindow> window = create(&shown);
    QVERIFY(window);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->visibility(), QWindow::Windowed);

    QTest::keySequence(window, sequence);
    // Xvfb runs no window manager to resize it: the window's state is what it asked for.
    QTRY_COMPARE(window->visibility(), QWindow::FullScreen);

    QTest::keySequence(window, sequence);
    QTRY_COMPARE(window->visibility(), QWindow::Windowed);
    QTRY_COMPARE(window->size(), QSize(640, 400));
    delete window;
}

void tst_PopoutWindow::closingDestroys()
{
    QObject shown;
    QPointer<QQuickWindow> window = create(&shown);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<QObject> content = window->findChild<QObject *>(QStringLiteral("content"));
    QVERIFY(content);
    window->resize(800, 500);
    QTRY_COMPARE(window->size(), QSize(800, 500));

    // Closing is never refused, and the window takes its content with it.
    QVERIFY(window->close());
    QTRY_VERIFY(!window);
    QVERIFY(!content);

    // A new pop-out starts at the default size again.
    QPointer<QQuickWindow> again = create(&shown);
    QVERIFY(again);
    QCOMPARE(again->size(), QSize(640, 400));
    QVERIFY(again->isVisible());
    delete again;
}

void tst_PopoutWindow::closesWhenShownObjectGoes()
{
    auto shown = std::make_unique<QObject>();
    QPointer<QQuickWindow> first = create(shown.get());
    QPointer<QQuickWindow> second = create(shown.get());
    QVERIFY(first && second);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    shown.reset();
    QTRY_VERIFY(!first);
    QTRY_VERIFY(!second);
}

QTEST_MAIN(tst_PopoutWindow)
#include "tst_qml_popoutwindow.moc"
