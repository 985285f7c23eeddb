#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/messageclient.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One request line of a LineClient and the line that answered it, both without the line end.
// The device that sends it reads `reply` in its completion when the error text is empty.
class ZEL_DRIVERS_EXPORT LineMessage : public Message
{
public:
    explicit LineMessage(const QByteArray &request = QByteArray(), Zel::IoFlags flags = {});

    QString toString() const override;

    QByteArray request;
    QByteArray reply;
};

// The request engine of text instruments that answer every request line with one reply line
// (CR LF both ways). It does not look at what a line says: the next complete line answers the
// oldest request in flight, and bytes that arrive while nothing is in flight are dropped. A
// line that grows past `maxLineLength` without its end is a peer out of step: the bytes are
// dropped with a warning and the connection is opened afresh. Owned by its device (QObject
// parent); GUI thread only.
class ZEL_DRIVERS_EXPORT LineClient : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(bool debug READ debug WRITE setDebug NOTIFY debugChanged)
    Q_PROPERTY(int maxLineLength READ maxLineLength WRITE setMaxLineLength NOTIFY
                   maxLineLengthChanged)

public:
    static constexpr int DefaultMaxLineLength = 64 * 1024;

    Q_INVOKABLE LineClient(QObject *parent, zel::Context *context);
    ~LineClient() override;

    QByteArray endOfLine() const { return m_endOfLine; }
    bool debug() const { return m_debug; }
    void setDebug(bool debug);
    int maxLineLength() const { return m_maxLineLength; }
    void setMaxLineLength(int length);

    // The MessageClient keys, and "maxLineLength" when it is not the default.
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void endOfLineChanged();
    void debugChanged();
    void maxLineLengthChanged();

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;

private:
    QByteArray m_endOfLine { "\r\n" };
    bool m_debug = false;
    int m_maxLineLength = DefaultMaxLineLength;
};

// The number in a reply field (C locale: optional sign, decimal point, optional exponent,
// blanks around it allowed); false for anything else, an empty field included.
ZEL_DRIVERS_EXPORT bool parseReplyNumber(const QByteArray &field, double *value);
// "Couldn't convert to value: <line>", the read error of an unreadable number.
ZEL_DRIVERS_EXPORT QString unreadableNumberError(const QByteArray &line);

} // namespace zel
