#include "zel/drivers/net/lineclient.h"

#include "zel/drivers/net/connection.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

namespace zel {

namespace {
const JsonTypeRegistration<LineClient> s_type(QStringLiteral("zel::LineClient"));
} // namespace

LineMessage::LineMessage(const QByteArray &request, Zel::IoFlags flags)
    : request(request)
{
    this->flags = flags;
}

QString LineMessage::toString() const
{
    return Message::toString() + QStringLiteral(",request=") + QString::fromLatin1(request);
}

LineClient::LineClient(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

LineClient::~LineClient() = default;

void LineClient::setDebug(bool debug)
{
    if (m_debug == debug)
        return;
    m_debug = debug;
    emit debugChanged();
}

void LineClient::setMaxLineLength(int length)
{
    if (m_maxLineLength == length)
        return;
    m_maxLineLength = length;
    emit maxLineLengthChanged();
}

Message *LineClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    if (m_debug)
        qDebug() << "[lineclient] recv buffer:" << buffer;
    Message *oldest = inflight.oldest();
    if (!oldest) {
        buffer.clear();
        return nullptr;
    }
    const qsizetype end = buffer.indexOf(m_endOfLine);
    if (end < 0) {
        if (buffer.size() > m_maxLineLength) {
            qWarning().noquote() << QStringLiteral("[lineclient] %1: %2 bytes without a line end "
                                                   "(limit %3): dropped, opening the connection "
                                                   "again")
                                        .arg(description())
                                        .arg(buffer.size())
                                        .arg(m_maxLineLength);
            buffer.clear();
            buffer.squeeze();
            // Not from inside the receive step: reopening fails the requests in flight, whose
            // targets may destroy this client.
            if (Connection *link = connection())
                QTimer::singleShot(0, link, [link] { link->open(); });
        }
        return nullptr;
    }
    auto *message = static_cast<LineMessage *>(oldest);
    message->reply = buffer.left(end);
    buffer.remove(0, end + m_endOfLine.size());
    return message;
}

QJsonValue LineClient::toJson(JsonContext *context)
{
    QJsonObject json = MessageClient::toJson(context).toObject();
    if (m_maxLineLength != DefaultMaxLineLength)
        json.insert(QStringLiteral("maxLineLength"), m_maxLineLength);
    return json;
}

void LineClient::fromJson(const QJsonValue &json, JsonContext *context)
{
    MessageClient::fromJson(json, context);
    setMaxLineLength(json.toObject().value(QLatin1String("maxLineLength")).toInt(m_maxLineLength));
}

QByteArray LineClient::encodeMessage(const Message *message)
{
    return static_cast<const LineMessage *>(message)->request + m_endOfLine;
}

bool parseReplyNumber(const QByteArray &field, double *value)
{
    bool ok = false;
    const double number = field.trimmed().toDouble(&ok);
    if (ok)
        *value = number;
    return ok;
}

QString unreadableNumberError(const QByteArray &line)
{
    return QStringLiteral("Couldn't convert to value: ") + QString::fromLatin1(line);
}

} // namespace zel
