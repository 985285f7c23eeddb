/*
 * Shortens URLs to a form without user info, query and fragment, and rewrites longer texts so that
 * given URLs appear in that form.
 */
#include "zel/net/urlsecrets.h"

namespace zel {

QString loggableUrl(const QUrl &url)
{
    QString text;
    if (!url.scheme().isEmpty())
        text += url.scheme() + QStringLiteral("://");
    if (!url.userInfo().isEmpty())
        text += QStringLiteral("…@");
    text += url.host(QUrl::FullyEncoded);
    // QUrl gives -1 when the address names no port.
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    text += url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        text += QStringLiteral("?…");
    if (url.hasFragment())
        text += QStringLiteral("#…");
    return text;
}

QString withoutUrlSecrets(QString text, const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString safe = loggableUrl(url);
        // Whole addresses are replaced before their pieces: replacing a query first would change
        // the text so that these forms no longer match.
        const QString forms[]
            = { url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString() };
        for (const QString &form : forms) {
            if (!form.isEmpty())
                text.replace(form, safe);
        }
        const QString pieces[]
            = { url.userInfo(QUrl::FullyEncoded), url.userInfo(),
                url.password(QUrl::FullyEncoded), url.password(QUrl::FullyDecoded),
                url.query(QUrl::FullyEncoded),    url.query(QUrl::FullyDecoded),
                url.fragment(QUrl::FullyEncoded), url.fragment(QUrl::FullyDecoded) };
        for (const QString &piece : pieces) {
            // QString::replace with an empty search text would insert the mark around every
            // character.
            if (!piece.isEmpty())
                text.replace(piece, QStringLiteral("…"));
        }
    }
    return text;
}

} // namespace zel
