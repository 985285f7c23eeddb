#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/messageclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One request of a Kern balance: its command text, sent with CR LF, and the lines that answer
// it. `reply` is the data line; `acknowledgement` the line before it, where the reply format
// has one.
class ZEL_DRIVERS_EXPORT KernRequest : public Message
{
public:
    ~KernRequest() override;

    QByteArray request;
    QByteArray acknowledgement;
    QByteArray reply;
};

// The request engine shared by the Kern balances: every request goes out as its text and CR LF,
// and bytes that arrive while nothing is in flight are dropped. The balances differ only in how
// a reply is framed, which the client holds as a value. Owned by its device; GUI thread only.
class ZEL_DRIVERS_EXPORT KernClient : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    enum ReplyFormat {
        // The first non-empty line (empty lines are dropped with a warning): the EOC balances.
        FirstLine,
        // An acknowledgement line, then the data line; an acknowledgement "E01" ends the reply
        // with "scale reports error". Empty lines before the acknowledgement are skipped.
        AcknowledgedLine,
        // One data line, whatever it holds: the older (PCB) precision balances.
        DataLine,
    };

    ~KernClient() override;

    ReplyFormat replyFormat() const { return m_format; }

protected:
    KernClient(QObject *parent, Context *context, ReplyFormat format);

    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) final;
    QByteArray encodeMessage(const Message *message) final;

private:
    const ReplyFormat m_format;
};

} // namespace zel
