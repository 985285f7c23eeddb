#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"

#include <QMetaType>
#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <functional>

QT_BEGIN_NAMESPACE
class QTextCursor;
class QTextDocument;
QT_END_NAMESPACE

namespace zel {

// Sizes and draws the custom graphic objects of report documents: a character U+FFFC whose
// format has the object type 0x1002 and carries the graphic's width and height. One handler
// serves the whole process (instance(): made on first use, without parent, alive until exit);
// every report document registers it with its layout through registerWith(). Stateless: what
// a graphic is (its size and its draw callback) lives in its character format. GUI thread only.
class ZEL_HISTORY_EXPORT CustomGraphicHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // The text-object type of report graphics: the first user object type plus 2.
    static constexpr int ObjectType = QTextFormat::UserObject + 2;
    // Format properties of a graphic: its size in document units (double).
    static constexpr int WidthProperty = QTextFormat::UserProperty + 2;
    static constexpr int HeightProperty = QTextFormat::UserProperty + 3;
    // Format property holding the graphic's DrawCallback.
    static constexpr int DrawProperty = QTextFormat::UserProperty + 4;

    using DrawCallback = std::function<void(const ReportObject::GraphicContext &)>;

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

// Replaces the cursor's selection (typically a placeholder) with one graphic of the given size
// in document units, drawn by `draw` whenever the document is painted. The cursor's character
// format is kept where it sets the same properties.
ZEL_HISTORY_EXPORT void insertGraphicObject(QTextCursor &cursor, double width, double height,
                                            CustomGraphicHandler::DrawCallback draw);

} // namespace zel

Q_DECLARE_METATYPE(zel::CustomGraphicHandler::DrawCallback)
