/*
 * Checks that one process-wide handler serves a custom text object type in several QTextDocuments,
 * and that the size stored in a character's format becomes the room its line takes. Registration
 * belongs to each document's layout, so it has to come before the object is laid out. A warning
 * fails the test unless it was announced beforehand.
 */
#include "zel/history/customgraphichandler.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using zel::CustomGraphicHandler;

namespace {

// The object type leads the layout to the handler; the size travels along as two properties, which
// intrinsicSize() reads back.
QTextCharFormat graphicFormat(double width, double height)
{
    QTextCharFormat format;
    format.setObjectType(CustomGraphicHandler::ObjectType);
    format.setProperty(CustomGraphicHandler::WidthProperty, width);
    format.setProperty(CustomGraphicHandler::HeightProperty, height);
    return format;
}

} // namespace

// The one report graphics handler of the process and its registration with report documents.
class tst_GraphicsHandler : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void oneProcessWideHandler();
    void documentsShareIt();
    void layoutReservesTheGraphicsSize_data();
    void layoutReservesTheGraphicsSize();
    void noDocument();
};

void tst_GraphicsHandler::oneProcessWideHandler()
{
    CustomGraphicHandler *handler = CustomGraphicHandler::instance();
    QVERIFY(handler);
    QCOMPARE(CustomGraphicHandler::instance(), handler);
    QCOMPARE(handler->parent(), nullptr);
    QCOMPARE(CustomGraphicHandler::ObjectType, 0x1002);
    QCOMPARE(int(CustomGraphicHandler::ObjectType), int(QTextFormat::UserObject) + 2);
    // The document layout accepts only objects that declare the interface.
    QVERIFY(qobject_cast<QTextObjectInterface *>(handler));
}

void tst_GraphicsHandler::documentsShareIt()
{
    QTextDocument first;
    QTextDocument second;
    // A new document does not know the type yet: the shared handler has to be registered with each
    // layout separately.
    QVERIFY(!first.documentLayout()->handlerForObject(CustomGraphicHandler::ObjectType));
    CustomGraphicHandler::registerWith(&first);
    CustomGraphicHandler::registerWith(&second);
    QTextObjectInterface *const handler = CustomGraphicHandler::instance();
    QCOMPARE(first.documentLayout()->handlerForObject(CustomGraphicHandler::ObjectType), handler);
    QCOMPARE(second.documentLayout()->handlerForObject(CustomGraphicHandler::ObjectType), handler);
    // Only its own object type.
    QVERIFY(!first.documentLayout()->handlerForObject(CustomGraphicHandler::ObjectType + 1));
}

void tst_GraphicsHandler::layoutReservesTheGraphicsSize_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("200x100") << 200.0 << 100.0;
    // Both are whole multiples of 1/64, the step of Qt's fixed-point text metrics (123.5 is
    // 7904/64), so the line returns them unrounded.
    QTest::newRow("fractional") << 123.5 << 80.25;
}

void tst_GraphicsHandler::layoutReservesTheGraphicsSize()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QTextDocument document;
    document.setDocumentMargin(0);
    CustomGraphicHandler::registerWith(&document);
    QTextCursor cursor(&document);
    // The layout asks a handler only for this placeholder character; with ordinary text the object
    // type in the format would have no effect.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), graphicFormat(width, height));

    const QTextCharFormat stored = document.begin().begin().fragment().charFormat();
    QCOMPARE(CustomGraphicHandler::instance()->intrinsicSize(&document, 0, stored),
             QSizeF(width, height));

    // Layout is lazy: before this call the block's QTextLayout may hold no lines.
    document.documentLayout()->documentSize(); // lays the document out
    const QTextLayout *layout = document.begin().layout();
    QCOMPARE(layout->lineCount(), 1);
    const QTextLine line = layout->lineAt(0);
    QCOMPARE(line.naturalTextWidth(), width);
    QCOMPARE(line.ascent(), height); // taller than the font's ascent
    QVERIFY(document.documentLayout()->documentSize().height() >= height);
}

void tst_GraphicsHandler::noDocument()
{
    // Has to come before the call: it keeps this one warning from failing the test through init(),
    // and fails the test itself if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "zel::CustomGraphicHandler::registerWith No document");
    CustomGraphicHandler::registerWith(nullptr);
}

QTEST_MAIN(tst_GraphicsHandler)
#include "tst_graphicshandler.moc"
