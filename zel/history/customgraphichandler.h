#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

QT_BEGIN_NAMESPACE
class QTextDocument;
QT_END_NAMESPACE

namespace zel {

// Sizes and draws the custom graphic objects of report documents: a character U+FFFC whose
// format has the object type 0x1002 and carries the graphic's width and height. One handler
// serves the whole process (instance(), a static without parent, alive until exit); every
// report document registers it with its layout through registerWith(). Stateless: what a
// graphic is lives in its character format. This form reserves the graphic's space in the
// layout and draws nothing yet. GUI thread only.
class CustomGraphicHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // The text-object type of report graphics: the first user object type plus 2.
    static constexpr int ObjectType = QTextFormat::UserObject + 2;
    // Format properties of a graphic: its size in document units (double).
    static constexpr int WidthProperty = QTextFormat::UserProperty + 2;
    static constexpr int HeightProperty = QTextFormat::UserProperty + 3;

    explicit CustomGraphicHandler(QObject *parent);
    ~CustomGraphicHandler() override;

    // The one process-wide handler.
    static CustomGraphicHandler *instance();
    // Registers the process-wide handler with the document's layout for ObjectType.
    static void registerWith(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument,
                         const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                    int positionInDocument, const QTextFormat &format) override;
};

} // namespace zel
