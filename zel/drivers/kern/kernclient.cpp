#include "zel/drivers/kern/kernclient.h"

namespace zel {

KernRequest::~KernRequest() = default;

KernClient::KernClient(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

KernClient::~KernClient() = default;

Message *KernClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *oldest = static_cast<KernRequest *>(inflight.oldest());
    if (!oldest) {
        buffer.clear();
        return nullptr;
    }
    return parseReply(buffer, oldest);
}

QByteArray KernClient::encodeMessage(const Message *message)
{
    return static_cast<const KernRequest *>(message)->request + QByteArrayLiteral("\r\n");
}

} // namespace zel
