/*
 * Decides which pictures a report's text may show. QTextDocument calls loadResource for a resource
 * it does not hold; a data: URL is decoded here, other image names go to ImageReference, and an
 * image that is found is stored in the document. Anything else yields an invalid variant and one
 * log line, whose origin is looked up in the pieces given to addOrigin, so those must be added
 * before the first load. settleImages asks for the images again once the content is set and
 * replaces the refused ones.
 */
#include "zel/history/reportdocument.h"

#include "zel/history/imagereference.h"

#include <QDebug>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

namespace zel {

namespace {

// The picture of a data: URL ("data:[type][;base64],payload"); null when it holds none.
QImage dataUrlImage(const QUrl &url)
{
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray header = text.left(comma);
    // Percent decoding comes before base64, because the URL may carry base64 characters in encoded
    // form, such as %2B for "+".
    QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (header.endsWith(";base64"))
        payload = QByteArray::fromBase64(payload);
    // Bytes that are no readable picture give a null image, which loadResource refuses like an
    // unknown source.
    return QImage::fromData(payload);
}

// A source as the log line shows it: a data: URL can be long.
QString shownSource(const QUrl &name)
{
    constexpr qsizetype Shown = 80;
    const QString text = name.toString();
    return text.size() > Shown ? text.left(Shown) + QStringLiteral("…") : text;
}

} // namespace

ReportDocument::ReportDocument(const QString &origin, QObject *parent)
    : QTextDocument(parent)
    , m_origin(origin)
{
}

QString ReportDocument::placeholderText()
{
    return QStringLiteral("[image not shown]");
}

void ReportDocument::addOrigin(const QString &origin, const QString &html)
{
    m_pieces.append({ origin, html });
}

QString ReportDocument::originOf(const QUrl &name) const
{
    // The HTML may spell the address differently from the parsed URL: a space can stand as itself
    // or as %20, so several forms are tried.
    const QString forms[]
        = { name.toString(), name.toString(QUrl::FullyEncoded), name.toDisplayString() };
    for (const auto &[origin, html] : m_pieces) {
        for (const QString &form : forms) {
            // Every text contains the empty string, so an empty form would blame the first piece
            // for any source.
            if (!form.isEmpty() && html.contains(form))
                return origin;
        }
    }
    return m_origin;
}

QVariant ReportDocument::loadResource(int type, const QUrl &name)
{
    // Other resource types, such as style sheets, go straight to the refusal; the base class is
    // not called, since it would read local files.
    if (type == ImageResource) {
        const QImage image = name.scheme() == QLatin1String("data")
            ? dataUrlImage(name)
            : ImageReference::imageFor(name);
        if (!image.isNull()) {
            // Kept, so that layout and every page's painting read it once.
            addResource(ImageResource, name, image);
            return image;
        }
    }
    // Nothing is stored for a refused source, so it can be asked for again; this set keeps the log
    // to one line for each URL.
    if (!m_refused.contains(name)) {
        m_refused.insert(name);
        qWarning().noquote() << "[report]" << originOf(name) << "names"
                             << (type == ImageResource ? "the image" : "the resource")
                             << QStringLiteral("\"%1\"").arg(shownSource(name))
                             << "that is neither a project image nor a data: URL; it is not shown";
    }
    return {};
}

void ReportDocument::settleImages()
{
    // Positions are collected first and edited afterwards, because changing the text would disturb
    // the block and fragment iterators.
    QList<std::pair<int, int>> refused;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QString source = fragment.charFormat().toImageFormat().name();
            const QVariant image = resource(ImageResource, QUrl(source));
            // A variant holding a null QImage does not count as null itself, so the image inside
            // is tested too.
            if (image.isNull() || !image.isValid()
                || (image.canConvert<QImage>() && image.value<QImage>().isNull()))
                refused.append({ fragment.position(), fragment.length() });
        }
    }
    // From the end, so that the positions before stay where they are.
    for (auto it = refused.crbegin(); it != refused.crend(); ++it) {
        // An image takes one character and the placeholder 17: replacing one at position 5 first
        // would move another from 20 to 36.
        QTextCursor cursor(this);
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        // The empty format keeps the new text from inheriting the image format it replaces.
        cursor.insertText(placeholderText(), QTextCharFormat());
    }
}

} // namespace zel
