/*
 * Watches a reply's announced size and its unread bytes, and aborts it once either passes the cap.
 */
#include "zel/drivers/net/boundedreply.h"

#include <QNetworkReply>

namespace zel {

std::shared_ptr<const bool> limitReplySize(QNetworkReply *reply, qint64 cap)
{
    auto tooLarge = std::make_shared<bool>(false);
    auto check = [reply, cap, tooLarge] {
        const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!*tooLarge && (announced > cap || reply->bytesAvailable() > cap)) {
            *tooLarge = true;
            // The flag is set first because abort() emits finished, whose listeners may read it.
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    return tooLarge;
}

} // namespace zel
