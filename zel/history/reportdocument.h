#pragma once

#include "zel_history_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <utility>

namespace zel {

// The rich-text document a report is laid out in. A plain QTextDocument reads any local file
// an <img>, a background or a style sheet names; a report is made from the project's
// templates, which people exchange, and must not carry the user's files away in its PDF. This
// one shows only images the report holds itself (those its objects add), the project's image
// references (by their `imageUrl`, with or without its query) and data: URLs. Every other
// source is refused with one warning per source naming where it came from, and a refused image
// stands in the text as a placeholder. GUI thread only.
class ZEL_HISTORY_EXPORT ReportDocument : public QTextDocument
{
public:
    explicit ReportDocument(const QString &origin, QObject *parent = nullptr);

    // The text shown where an image was refused.
    static QString placeholderText();

    // A piece of the document's HTML and where it came from (for example a template's name):
    // a refused source is reported with the first piece that holds it, else with the origin
    // the document was made with.
    void addOrigin(const QString &origin, const QString &html);

    // Puts the placeholder text where the document holds an image it cannot show, so that the
    // layout draws no picture of its own for it.
    void settleImages();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString originOf(const QUrl &name) const;

    const QString m_origin;
    QList<std::pair<QString, QString>> m_pieces;
    QSet<QUrl> m_refused;
};

} // namespace zel
