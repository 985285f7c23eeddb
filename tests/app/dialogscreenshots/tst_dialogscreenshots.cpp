#include "../pixelsupport.h"

#include <QColor>
#include <QDir>
#include <QImage>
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

private:
    QObject *open(const char *function);
    bool save(const QImage &image, const char *name);

    std::unique_ptr<QQuickView> m_view;
};

void tst_DialogScreenshots::init()
{
    m_view = std::make_unique<QQuickView>();
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_DIALOG_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_DialogScreenshots::cleanup()
{
    m_view.reset();
}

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

    const QImage unfocused = m_view->grabWindow();
    list->forceActiveFocus();
    QVERIFY(list->hasActiveFocus());
    QImage focused;
    QTRY_VERIFY((focused = m_view->grabWindow()).pixel(ringPixel) != unfocused.pixel(ringPixel));
    QVERIFY(save(focused, "focusring"));
    QVERIFY2(ptest::distance(focused.pixel(ringPixel), expected) <= 6,
             qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor(focused.pixel(ringPixel)).name(),
                                     QColor(expected).name())));
}

QTEST_MAIN(tst_DialogScreenshots)
#include "tst_dialogscreenshots.moc"
