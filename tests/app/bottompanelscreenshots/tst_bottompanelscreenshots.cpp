#include "../../qml/editorfixture.h"
#include "../pixelsupport.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using ptest::distance;
using ptest::sceneRect;
using ptest::strongestInk;

namespace {

const QColor kFlowColor(0xC0, 0x10, 0x10);

QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

} // namespace

class tst_BottomPanelScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void layouts();
};

void tst_BottomPanelScreenshots::layouts()
{
    QQuickView view;
    // Owned by the engine's singleton stack.
    auto *fixture = new EditorFixture(view.engine());
    zel::Parameter *flow = fixture->parameter(QStringLiteral("Flow"), 12.5, QStringLiteral("bar"));
    auto *gui = qobject_cast<zel::ParamGuiData *>(flow->createComponent(zel::Parameter::CID_Gui));
    gui->setColor(kFlowColor);
    gui->setDescription(QStringLiteral("Feed flow"));
    fixture->parameter(QStringLiteral("Pump"), true);

    view.setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_ROWS_SCENE)));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();

    // Every layout's control stays within twice the control width (160 at 20 px).
    for (const char *name : {"edit", "stacked", "horizontal", "row"}) {
        QQuickItem *delegate = child(root, name);
        QVERIFY2(delegate, name);
        QTRY_VERIFY2(delegate->findChild<QQuickItem *>(QStringLiteral("controlLoader")), name);
        auto *loader = delegate->findChild<QQuickItem *>(QStringLiteral("controlLoader"));
        QTRY_VERIFY2(loader->width() > 0, name);
        const int controlWidth = delegate->property("controlWidth").toInt();
        QCOMPARE(controlWidth, 160);
        QVERIFY2(loader->width() <= 2 * controlWidth,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(loader->width())));
    }
    QQuickItem *toggle = child(child(root, "row"), "switch");
    QVERIFY(toggle);
    QVERIFY(toggle->property("checked").toBool());

    // The stacked name label and the horizontal label draw the name in the parameter's colour.
    const QRgb base = QGuiApplication::palette().color(QPalette::Base).rgb();
    const QRgb window = QGuiApplication::palette().color(QPalette::Window).rgb();
    QQuickItem *nameLabel = child(child(root, "stacked"), "nameLabel");
    QQuickItem *horizontalLabel = child(child(root, "horizontal"), "horizontalLabel");
    QVERIFY(nameLabel && horizontalLabel);
    QImage image;
    QRgb nameInk = base;
    QRgb labelInk = window;
    QTRY_VERIFY2((image = view.grabWindow(),
                  nameInk = strongestInk(image, sceneRect(nameLabel), base),
                  labelInk = strongestInk(image, sceneRect(horizontalLabel), window),
                  distance(nameInk, kFlowColor.rgb()) < 60
                          && distance(labelInk, kFlowColor.rgb()) < 60),
                 qPrintable(QColor(nameInk).name() + QLatin1Char(' ') + QColor(labelInk).name()));

    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/parameterrows.png")));
}

QTEST_MAIN(tst_BottomPanelScreenshots)
#include "tst_bottompanelscreenshots.moc"
