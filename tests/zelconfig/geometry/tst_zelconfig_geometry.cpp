// The configuration window as the elevated program loads it, with every editor's advanced
// properties shown: no text that must read whole is cut, no two texts lie over each other, no
// control lies under another or out of reach, at the window's own size and at larger ones.

#include "tests/app/temporaryhome.h"
#include "tests/app/viewgeometrysupport.h"
#include "zelconfig/configstartup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

using namespace geometrytest;

class tst_ZelConfigGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showMore_data();
    void showMore();

private:
    QTemporaryDir m_home;
};

void tst_ZelConfigGeometry::initTestCase()
{
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
    // As the elevated program draws it.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void tst_ZelConfigGeometry::showMore_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("own size") << QSize();
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

void tst_ZelConfigGeometry::showMore()
{
    QFETCH(QSize, size);
    QQmlApplicationEngine engine;
    prepareConfigEngine(engine);
    engine.addImportPath(QStringLiteral(":/"));
    engine.load(QUrl(QString::fromLatin1(kConfigMainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QCOMPARE(window->devicePixelRatio(), scale);
    if (size.isValid()) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
    }

    // Every editor's "Show more...", the nested ones too, one after the other.
    int opened = 0;
    for (int round = 0; round < 8; ++round) {
        const QList<QQuickItem *> buttons = findAll(window->contentItem(), [](QQuickItem *i) {
            return i->objectName() == QLatin1String("propertyEditorShowMore") && reallyVisible(i);
        });
        if (buttons.isEmpty())
            break;
        for (QQuickItem *button : buttons)
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        opened += buttons.size();
    }
    QVERIFY(opened > 0);
    QVERIFY(findAll(window->contentItem(), [](QQuickItem *i) {
                return i->objectName() == QLatin1String("propertyEditorShowMore")
                        && reallyVisible(i);
            }).isEmpty());
    // The rows settle over a few passes: the label column follows its widest label one pass
    // after the labels, and the rows follow the column.
    for (int pass = 0; pass < 4; ++pass) {
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QCoreApplication::processEvents();
    }

    QQuickItem *root = window->contentItem();
    QVERIFY(texts(root).size() > 10);
    const QStringList problems = faults(root) + controlsCovered(root)
            + controlsOutside(root, window->size());
    // A failure's message is cut at a length: each fault goes out on a line of its own.
    for (const QString &line : problems)
        qWarning().noquote() << line;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 faults, the first: %2")
                                                    .arg(problems.size())
                                                    .arg(problems.value(0))));
}

QTEST_MAIN(tst_ZelConfigGeometry)

#include "tst_zelconfig_geometry.moc"
