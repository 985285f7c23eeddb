#include "zel/drivers/kern/kernclient.h"

#include <QLoggingCategory>

namespace zel {

namespace {

Q_LOGGING_CATEGORY(lcKernEoc, "zel.drivers.KernEoc")

} // namespace

KernRequest::~KernRequest() = default;

KernClient::KernClient(QObject *parent, Context *context, ReplyFormat format)
    : MessageClient(parent, context)
    , m_format(format)
{
}

KernClient::~KernClient() = default;

Message *KernClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<KernRequest *>(inflight.oldest());
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    for (;;) {
        const QByteArray line = takeLine(buffer);
        if (line.isNull())
            return nullptr;
        switch (m_format) {
        case FirstLine:
            if (line.isEmpty()) {
                qCWarning(lcKernEoc) << "Received empty response, discarding";
                continue;
            }
            message->reply = line;
            return message;
        case AcknowledgedLine:
            if (!message->acknowledgement.isEmpty()) {
                message->reply = line;
                return message;
            }
            // Empty lines before the acknowledgement leave it empty, so they are skipped.
            message->acknowledgement = line;
            if (line == "E01") {
                message->error = QStringLiteral("scale reports error");
                return message;
            }
            continue;
        case DataLine:
            message->reply = line;
            return message;
        }
        return nullptr;
    }
}

QByteArray KernClient::encodeMessage(const Message *message)
{
    return static_cast<const KernRequest *>(message)->request + QByteArrayLiteral("\r\n");
}

} // namespace zel
