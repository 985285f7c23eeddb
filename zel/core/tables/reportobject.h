#pragma once

#include "zel_core_export.h"

#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QPainter;
class QTextCursor;
class QTextDocument;
QT_END_NAMESPACE

namespace zel {

// One rendered piece of a report: its HTML, the actions that fill the placeholders "${name}"
// it put into that HTML (each called by the report renderer with the placeholder's name and a
// cursor selecting the placeholder), and the structured data the report stores under
// `section`. A plain value, copied freely; the action map is shared between copies until one
// of them changes it. GUI thread only.
//
// A placeholder is "${" + inner text + "}"; braces nest inside the inner text, so "${a{b}c}"
// has the inner text "a{b}c". There is no escape.
struct ZEL_CORE_EXPORT ReportFragment
{
    using Action = std::function<void(const QString &name, QTextCursor &cursor)>;
    using Resolver = std::function<QString(const QString &inner)>;
    using DocumentCallback = std::function<void(const QString &inner, QTextCursor &cursor)>;

    QString html;
    QMap<QString, Action> actions;
    QJsonValue data;
    QString section;

    // Adds every action of `other`; on equal names the action of `other` wins.
    void mergeActions(const ReportFragment &other);
    // Replaces every placeholder of the document whose inner text names an action with what
    // the action inserts; others stay as literal text.
    void applyTextReplacement(QTextDocument &document) const;

    // The text with each complete placeholder replaced by the resolver's answer for its inner
    // text; an unterminated placeholder and everything after it stay unchanged.
    static QString expandPlaceholders(const QString &text, const Resolver &resolver);
    // Selects each placeholder of the document that closes within its paragraph and calls
    // `callback` with its inner text; the search goes on after whatever the callback inserted.
    static void replacePlaceholders(QTextDocument *document, const DocumentCallback &callback);
};

// A report item. Always held by std::shared_ptr, so that the actions of a fragment it rendered
// can keep it alive (taking shared_from_this of an object not so held throws). Does not change
// after construction, so every render gives an equal fragment.
class ZEL_CORE_EXPORT ReportObject : public std::enable_shared_from_this<ReportObject>
{
public:
    // What a custom graphic of a report document draws into: the document's painter and the
    // rectangle the layout gave the graphic, in that painter's coordinates.
    struct GraphicContext
    {
        QPainter *painter = nullptr;
        QRectF rect;
    };

    virtual ReportFragment render() = 0;
    virtual ~ReportObject();
};

// The interface of objects that can be put into a report (tables, image references, report
// templates). Found on a QObject through qobject_cast (interface id "zel.Reportable"). The
// engine is the script engine of the run that asks, used for expressions evaluated while the
// object is made. A null result means there is nothing to report.
class ZEL_CORE_EXPORT Reportable
{
public:
    virtual ~Reportable();
    virtual std::shared_ptr<ReportObject> createReportObject(const QVariantMap &options,
                                                             QJSEngine &engine)
        = 0;
};

} // namespace zel

#define ZelReportable_iid "zel.Reportable"
Q_DECLARE_INTERFACE(zel::Reportable, ZelReportable_iid)
