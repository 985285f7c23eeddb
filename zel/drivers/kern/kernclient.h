#pragma once

#include "zel/drivers/net/messageclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One request of a Kern balance: its command text, sent with CR LF.
class KernRequest : public Message
{
public:
    ~KernRequest() override;

    QByteArray request;
};

// The request engine shared by the Kern balances: every request goes out as its text and CR LF,
// and bytes that arrive while nothing is in flight are dropped. The subclass reads the replies
// of the oldest request in flight. Owned by its device; GUI thread only.
class KernClient : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    ~KernClient() override;

protected:
    KernClient(QObject *parent, Context *context);

    // Takes what answers `oldest` off the front of the buffer: the request when its reply is
    // complete, null while it is not.
    virtual Message *parseReply(QByteArray &buffer, KernRequest *oldest) = 0;

    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) final;
    QByteArray encodeMessage(const Message *message) final;
};

} // namespace zel
