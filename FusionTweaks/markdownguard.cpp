#include "markdownguard.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <algorithm>
#include <vector>

MarkdownGuard::MarkdownGuard(QObject *parent)
    : QObject(parent)
{
}

bool MarkdownGuard::isLocalImage(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    // An image provider's id stands where a host would; file: and qrc: with a host, or a
    // scheme-relative "//host/…", would reach another machine.
    if (scheme == QLatin1String("image"))
        return true;
    if (!parsed.host().isEmpty())
        return false;
    return scheme.isEmpty() || scheme == QLatin1String("qrc") || scheme == QLatin1String("file");
}

QString MarkdownGuard::localImagesOnly(const QString &markdown)
{
    // Every form of image (inline, by reference, raw HTML) needs one of these characters.
    if (!markdown.contains(QLatin1Char('!')) && !markdown.contains(QLatin1Char('<')))
        return markdown;

    // The same parser as the text items: whatever becomes an image there is an image here.
    // Parsing loads nothing; a plain document fetches resources only while laid out.
    QTextDocument document;
    document.setMarkdown(markdown);
    struct Remote
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Remote> remote;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && !isLocalImage(format.toImageFormat().name()))
                remote.push_back({ fragment.position(), fragment.length(), format });
        }
    }
    if (remote.empty())
        return markdown;

    QTextCursor cursor(&document);
    std::for_each(remote.rbegin(), remote.rend(), [&cursor](const Remote &image) {
        const QString alt = image.format.stringProperty(QTextFormat::ImageAltText);
        QTextCharFormat text = image.format;
        text.setObjectType(QTextFormat::NoObject);
        for (int property : { int(QTextFormat::ImageName), int(QTextFormat::ImageAltText),
                              int(QTextFormat::ImageTitle), int(QTextFormat::ImageWidth),
                              int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality) }) {
            text.clearProperty(property);
        }
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        // One object character per image; adjacent equal images share a fragment.
        cursor.insertText(alt.repeated(image.length), text);
    });
    return document.toMarkdown();
}
