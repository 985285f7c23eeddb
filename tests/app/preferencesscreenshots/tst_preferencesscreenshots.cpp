/*
 * Drives a preferences dialog in a real window, page by page, and saves a picture of each page.
 * The set-up loads the scene once and opens the dialog; every data row then switches that same
 * dialog to another page, so the rows share one view. A row waits until the selected title shows
 * the highlight colour in a grabbed frame, saves that frame, and then checks the dialog's size and
 * that another title is not highlighted.
 */
#include "../pixelsupport.h"
#include "app/icons/iconimageprovider.h"

#include <QDir>
#include <QQmlEngine>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_PreferencesScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void pages();

private:
    QTemporaryDir m_home;
    // Declared after m_home, so the view is destroyed before the temporary home folder is removed.
    std::unique_ptr<QQuickView> m_view;
    QObject *m_dialog = nullptr;
};

void tst_PreferencesScreenshots::initTestCase()
{
    // Both variables are set before the view and its engine exist, so code that looks them up
    // while the scene loads finds the temporary folder.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImageProvider(QStringLiteral("icons"), new IconImageProvider);
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_PREFERENCES_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_dialog = m_view->rootObject()->property("dialog").value<QObject *>();
    QVERIFY(m_dialog);
    QVERIFY(QMetaObject::invokeMethod(m_dialog, "open"));
    QTRY_VERIFY(m_dialog->property("opened").toBool());
}

void tst_PreferencesScreenshots::pages_data()
{
    QTest::addColumn<int>("index");
    const char *const names[] = { "project", "logging", "pdfreport", "colors", "images",
                                  "dashboard", "interface", "units", "system" };
    for (int i = 0; i < 9; ++i)
        QTest::newRow(names[i]) << i;
}

void tst_PreferencesScreenshots::pages()
{
    QFETCH(int, index);
    // The pages that show another module's views look them up when first shown; that module
    // is not part of this program's build yet.
    if (index == 4)
        QTest::ignoreMessage(QtWarningMsg,
                             "Failed to create component: app.dashboard ProjectImageSelector");
    // Announced before currentIndex changes, because the warning comes while the page is being
    // shown. An announced message that never arrives fails the row.
    if (index == 5)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("app.dashboard"));
    m_dialog->setProperty("currentIndex", index);

    const QColor highlight = m_view->rootObject()->property("highlight").value<QColor>();
    QQuickItem *titles = nullptr;
    for (QQuickItem *item : m_view->rootObject()->window()->contentItem()->findChildren<QQuickItem *>()) {
        // The title list, not the button box (a list view as well).
        if (item->inherits("QQuickListView") && item->property("count").toInt() == 9) {
            titles = item;
            break;
        }
    }
    QVERIFY(titles);
    QQuickItem *row = titles->property("currentItem").value<QQuickItem *>();
    QVERIFY(row);

    // Grabbed again on each try of the wait below, so after it the variable holds the very frame
    // that passed, and that frame is saved and checked.
    QImage image;
    const QRect rowRect = ptest::sceneRect(row);
    // The selection reaches the picture with the next frame.
    QTRY_VERIFY((image = m_view->grabWindow(),
                 ptest::distance(image.pixel(rowRect.left() + 2, rowRect.center().y()),
                                 highlight.rgb()) < 24));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/preferences-%1.png")
                               .arg(QLatin1String(QTest::currentDataTag()))));

    QCOMPARE(m_dialog->property("width").toReal(), 600.0);
    QCOMPARE(m_dialog->property("height").toReal(), 600.0);
    // Only the selected title is highlighted: the row of another page is not.
    const int other = index == 0 ? 1 : 0;
    // Moves by whole rows: page 0 looks one row down at title 1, page 4 looks four rows up at
    // title 0.
    const QRect otherRect = rowRect.translated(0, (other - index) * rowRect.height());
    QVERIFY(ptest::distance(image.pixel(otherRect.left() + 2, otherRect.center().y()),
                            highlight.rgb()) > 60);
}

QTEST_MAIN(tst_PreferencesScreenshots)

#include "tst_preferencesscreenshots.moc"
