/*
 * Places graphics inside text documents as single characters. insertGraphicObject stores the size
 * and draw callback in the character's format; when the document is laid out or painted, the
 * shared handler reads them back from there. This works only for documents that went through
 * registerWith.
 */
#include "zel/history/customgraphichandler.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QTextCursor>
#include <QTextDocument>

namespace zel {

CustomGraphicHandler::CustomGraphicHandler(QObject *parent)
    : QObject(parent)
{
}

CustomGraphicHandler::~CustomGraphicHandler() = default;

CustomGraphicHandler *CustomGraphicHandler::instance()
{
    // Made on first use, so never before the application object; destroyed at exit.
    // Documents hold only a pointer to it.
    static CustomGraphicHandler handler(nullptr);
    return &handler;
}

void CustomGraphicHandler::registerWith(QTextDocument *document)
{
    if (!document) {
        qWarning() << "zel::CustomGraphicHandler::registerWith" << "No document";
        return;
    }
    // The registration belongs to the current layout object, so a document given a new layout must
    // be registered again.
    document->documentLayout()->registerHandler(ObjectType, instance());
}

QSizeF CustomGraphicHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return QSizeF(format.doubleProperty(WidthProperty), format.doubleProperty(HeightProperty));
}

void CustomGraphicHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *,
                                      int, const QTextFormat &format)
{
    const QVariant stored = format.property(DrawProperty);
    // A format without the property yields an invalid variant, and the graphic then draws nothing.
    if (!stored.canConvert<DrawCallback>())
        return;
    const DrawCallback draw = stored.value<DrawCallback>();
    // Calling an empty std::function would throw, so it is tested first.
    if (draw)
        draw(ReportObject::GraphicContext { painter, rect });
}

void insertGraphicObject(QTextCursor &cursor, double width, double height,
                         CustomGraphicHandler::DrawCallback draw)
{
    qRegisterMetaType<CustomGraphicHandler::DrawCallback>();
    QTextCharFormat format;
    format.setObjectType(CustomGraphicHandler::ObjectType);
    format.setProperty(CustomGraphicHandler::WidthProperty, width);
    format.setProperty(CustomGraphicHandler::HeightProperty, height);
    format.setProperty(CustomGraphicHandler::DrawProperty, QVariant::fromValue(std::move(draw)));
    format.merge(cursor.charFormat());
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

} // namespace zel
