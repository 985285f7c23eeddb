#include "zel/history/customgraphichandler.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QTextDocument>

namespace zel {

namespace {
// Built before main, destroyed after it returns; documents hold only a pointer to it.
CustomGraphicHandler s_handler(nullptr);
} // namespace

CustomGraphicHandler::CustomGraphicHandler(QObject *parent)
    : QObject(parent)
{
}

CustomGraphicHandler::~CustomGraphicHandler() = default;

CustomGraphicHandler *CustomGraphicHandler::instance()
{
    return &s_handler;
}

void CustomGraphicHandler::registerWith(QTextDocument *document)
{
    if (!document) {
        qWarning() << "zel::CustomGraphicHandler::registerWith" << "No document";
        return;
    }
    document->documentLayout()->registerHandler(ObjectType, instance());
}

QSizeF CustomGraphicHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return QSizeF(format.doubleProperty(WidthProperty), format.doubleProperty(HeightProperty));
}

void CustomGraphicHandler::drawObject(QPainter *, const QRectF &, QTextDocument *, int,
                                      const QTextFormat &)
{
}

} // namespace zel
