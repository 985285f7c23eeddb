/*
 * Shows dialogs and a focused list from a QML scene in a real window, saves a picture of each and
 * checks sizes and single pixels. Cases call functions of the scene's root object by name, get the
 * dialog back as a QVariant and look inside it by object name or property. The colours to expect
 * also come from the scene, so the checks follow its palette. Every case and data row runs on its
 * own view, so no open dialog or focus carries over.
 */
#include "../pixelsupport.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

class tst_DialogScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void okCancelTextColumn();
    void messageWidth();
    void focusRing();
    void parameterPropertiesTabs_data();
    void parameterPropertiesTabs();

private:
    QObject *open(const char *function);
    bool save(const QImage &image, const char *name);

    std::unique_ptr<QQuickView> m_view;
};

void tst_DialogScreenshots::init()
{
    m_view = std::make_unique<QQuickView>();
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_DIALOG_SCENE)));
    // A local file loads synchronously, so the status is already final here and a QML error is
    // reported with its text.
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_DialogScreenshots::cleanup()
{
    m_view.reset();
}

// Null when the function is missing, returns no object, or the dialog does not report `opened`
// within qWaitFor's default five seconds.
QObject *tst_DialogScreenshots::open(const char *function)
{
    QVariant dialog;
    QMetaObject::invokeMethod(m_view->rootObject(), function, Q_RETURN_ARG(QVariant, dialog));
    QObject *object = dialog.value<QObject *>();
    if (object && !QTest::qWaitFor([object] { return object->property("opened").toBool(); }))
        return nullptr;
    return object;
}

bool tst_DialogScreenshots::save(const QImage &image, const char *name)
{
    // The result can be ignored: without the folder, save() returns false and the case fails
    // there.
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    return image.save(
            QStringLiteral(ZEL_SCREENSHOT_DIR "/dialogs-%1.png").arg(QLatin1String(name)));
}

// The text wraps in a column 400 wide, whatever its length.
void tst_DialogScreenshots::okCancelTextColumn()
{
    QObject *dialog = open("openOkCancel");
    QVERIFY(dialog);
    auto *label = dialog->findChild<QQuickItem *>(QStringLiteral("descriptionLabel"));
    QVERIFY(label);
    const QImage image = m_view->grabWindow();
    QVERIFY(save(image, "okcancel"));
    QCOMPARE(ptest::sceneRect(label).width(), 400);
    // Without this, a text short enough for one line would pass the width check and prove nothing
    // about wrapping.
    QVERIFY(label->property("lineCount").toInt() > 1);
}

// A long message makes the dialog 600 wide and no wider.
void tst_DialogScreenshots::messageWidth()
{
    QObject *dialog = open("openMessage");
    QVERIFY(dialog);
    const QImage image = m_view->grabWindow();
    QVERIFY(save(image, "message"));
    QCOMPARE(dialog->property("width").toReal(), 600.0);
    auto *label = dialog->findChild<QQuickItem *>(QStringLiteral("messageLabel"));
    QVERIFY(label);
    QVERIFY(ptest::sceneRect(label).width() <= 600);
}

// The ring inside the outline of a focused list: the highlighted outline at alpha 40/255 over
// the base colour.
void tst_DialogScreenshots::focusRing()
{
    auto *framing = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("framing"));
    auto *list = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("list"));
    QVERIFY(framing && list);
    const QRect frame = ptest::sceneRect(framing);
    const QPoint ringPixel(frame.left() + 1, frame.center().y());
    const QRgb expected = m_view->rootObject()->property("ringOnBase").value<QColor>().rgb();

    // Must be grabbed before the list takes focus, as it is the reference that shows when the ring
    // has been drawn.
    const QImage unfocused = m_view->grabWindow();
    list->forceActiveFocus();
    QVERIFY(list->hasActiveFocus());
    QImage focused;
    // Each try grabs again, so `focused` ends as the picture in which the pixel changed.
    QTRY_VERIFY((focused = m_view->grabWindow()).pixel(ringPixel) != unfocused.pixel(ringPixel));
    QVERIFY(save(focused, "focusring"));
    // The tolerance absorbs rounding in the blend: at alpha 40, a highlight channel of 0 over a
    // base of 255 gives 215.
    QVERIFY2(ptest::distance(focused.pixel(ringPixel), expected) <= 6,
             qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor(focused.pixel(ringPixel)).name(),
                                     QColor(expected).name())));
}

void tst_DialogScreenshots::parameterPropertiesTabs_data()
{
    QTest::addColumn<int>("tab");
    const char *const names[] = { "parameter", "binding", "filters", "timer", "history",
                                  "enumeration" };
    // The row number is the tab index, so the names must stay in the dialog's tab order.
    for (int tab = 0; tab < 6; ++tab)
        QTest::newRow(names[tab]) << tab;
}

// Every tab of the parameter dialog in the dialog's fixed 600 x 600, its title highlighted.
void tst_DialogScreenshots::parameterPropertiesTabs()
{
    QFETCH(int, tab);
    auto *context = zel::QmlSingletonStack::get(m_view->engine())
                            ->instance<zel::Context>("zel.core", "Context");
    QVERIFY(context);
    auto *parameter = new zel::Parameter(m_view->rootObject(), context);
    parameter->setName(QStringLiteral("Feed"));
    QVariant dialog;
    // Called directly because open() passes no argument; the wait for `opened` is repeated below.
    QMetaObject::invokeMethod(m_view->rootObject(), "openParameterProperties",
                              Q_RETURN_ARG(QVariant, dialog),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(parameter)));
    QObject *object = dialog.value<QObject *>();
    QVERIFY(object);
    QTRY_VERIFY(object->property("opened").toBool());
    object->setProperty("currentIndex", tab);
    QCOMPARE(object->property("width").toReal(), 600.0);
    QCOMPARE(object->property("height").toReal(), 600.0);

    QQuickItem *tabs = nullptr;
    // Matched by class name, which also accepts types derived from it in QML; of several matches
    // the last is kept.
    for (QQuickItem *item : object->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickListView"))
            tabs = item;
    }
    QVERIFY(tabs);
    auto *current = tabs->property("currentItem").value<QQuickItem *>();
    QVERIFY(current);
    QVariant highlight;
    QMetaObject::invokeMethod(m_view->rootObject(), "highlightOf",
                              Q_RETURN_ARG(QVariant, highlight),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(current)));
    const QRgb expected = highlight.value<QColor>().rgb();
    const QRect rect = ptest::sceneRect(current);
    const QPoint pixel(rect.left() + 3, rect.top() + 3);
    QImage image;
    // Grabs until the highlight has reached the screen, since the tab change shows only in a later
    // frame.
    QTRY_VERIFY(ptest::distance((image = m_view->grabWindow()).pixel(pixel), expected) <= 6);
    // The row's tag keeps the files apart: "timer" becomes dialogs-parameter-timer.png.
    QVERIFY(save(image, QByteArray("parameter-").append(QTest::currentDataTag()).constData()));
    object->setProperty("visible", false);
}

QTEST_MAIN(tst_DialogScreenshots)
#include "tst_dialogscreenshots.moc"
