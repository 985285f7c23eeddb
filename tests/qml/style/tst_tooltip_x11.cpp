// The style's tool tips on a real X server, with the pointer moved through XTest: a tool tip goes
// when the pointer leaves its item, also when it leaves the window for the bare screen or for
// another window.

#include "../../app/otherxclient.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The button lies at the window's left; the second window stands apart from the first.
const QByteArray kScene = R"(
import QtQuick
import QtQuick.Controls

Window {
    id: first

    property alias second: second
    property alias button: button
    readonly property QtObject tip: button.ToolTip.toolTip

    x: 100; y: 100; width: 300; height: 200
    visible: true

    Button {
        id: button
        objectName: "button"
        x: 20; y: 80; width: 120; height: 40
        text: "Start"
        ToolTip.visible: hovered
        ToolTip.text: "Starts the program"
    }

    Window {
        id: second
        x: 600; y: 100; width: 200; height: 200
        visible: true
    }
}
)";

} // namespace

class tst_ToolTipX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("FusionTweaks"));
        QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));
        QVERIFY(m_x.ok());
    }

    // Where the pointer goes from the button: a place inside the window, the screen beside the
    // window, another window of the program.
    void toolTipGoesWhenThePointerLeaves_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::newRow("inside the window") << QPoint(350, 150);
        QTest::newRow("off the window") << QPoint(500, 500);
        QTest::newRow("onto another window") << QPoint(700, 200);
    }

    void toolTipGoesWhenThePointerLeaves()
    {
        QFETCH(QPoint, to);
        QQmlApplicationEngine engine;
        engine.loadData(kScene);
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject *root = engine.rootObjects().first();
        auto *first = qobject_cast<QQuickWindow *>(root);
        auto *second = root->property("second").value<QQuickWindow *>();
        auto *button = root->property("button").value<QQuickItem *>();
        QVERIFY(first && second && button);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QVERIFY(QTest::qWaitForWindowExposed(second));

        m_x.movePointer(0, 0);
        const QPoint onButton = button->mapToGlobal(QPointF(60, 20)).toPoint();
        m_x.movePointer(onButton.x(), onButton.y());
        QTRY_VERIFY(button->property("hovered").toBool());
        auto *tip = root->property("tip").value<QObject *>();
        QVERIFY(tip);
        QTRY_VERIFY_WITH_TIMEOUT(tip->property("visible").toBool(), 3000);

        m_x.movePointer(to.x(), to.y());
        QTRY_VERIFY(!button->property("hovered").toBool());
        QTRY_VERIFY(!tip->property("visible").toBool());
    }

private:
    xtest::OtherClient m_x;
};

QTEST_MAIN(tst_ToolTipX11)
#include "tst_tooltip_x11.moc"
