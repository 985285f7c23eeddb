#pragma once

// Picture files for the image cases, made in a temporary folder: real PNG and JPEG files of a
// chosen size and colour, a ".png" that holds no picture, a PNG cut short, a file nobody may
// read, and the plain and HTTPS responders serving pictures. Handed to QML as a context
// property; addresses are "file:" URLs made by QUrl, so "#", "?" and "%" in names survive.
// `ImageTileViewSetup` is the Qt Quick Test set-up of the image cases.

#include "../app/draginjector.h"
#include "httpresponder/httpresponder.h"
#include "tileviewfixture.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <unistd.h>

class ImageSeams : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QString path(const QString &name) const { return m_folder.filePath(name); }
    Q_INVOKABLE QString url(const QString &name) const
    {
        return QUrl::fromLocalFile(path(name)).toString();
    }

    // The encoded bytes of a `width` by `height` picture filled with `color`, in `format`
    // ("png", "jpg").
    static QByteArray encoded(int width, int height, const QString &color, const QString &format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(color));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format.toLatin1().constData(), 95);
        return bytes;
    }

    // A picture file in the folder (in `subfolder` when given); returns its URL.
    Q_INVOKABLE QString picture(const QString &name, int width, int height,
                                const QString &color = QStringLiteral("#cc2020"),
                                const QString &subfolder = {}) const
    {
        const QString format = name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
                                           || name.endsWith(QLatin1String(".jpeg"),
                                                            Qt::CaseInsensitive)
                                   ? QStringLiteral("jpg")
                                   : QStringLiteral("png");
        return bytesFile(subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name,
                         encoded(width, height, color, format));
    }

    Q_INVOKABLE QString bytesFile(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return {};
        return url(name);
    }

    // Text under a picture's name.
    Q_INVOKABLE QString notAPicture(const QString &name) const
    {
        return bytesFile(name, "this is no picture, only text\n");
    }

    // The first third of a real PNG.
    Q_INVOKABLE QString truncatedPicture(const QString &name) const
    {
        const QByteArray bytes = encoded(64, 64, QStringLiteral("#2080cc"), QStringLiteral("png"));
        return bytesFile(name, bytes.left(bytes.size() / 3));
    }

    // A file that cannot be opened for reading: mode 000, or, for root (whom modes do not
    // stop), a folder under that name.
    Q_INVOKABLE QString unreadable(const QString &name) const
    {
        const QString file = path(name);
        if (geteuid() == 0) {
            QDir().mkpath(file);
        } else {
            bytesFile(name, encoded(8, 8, QStringLiteral("#000000"), QStringLiteral("png")));
            QFile::setPermissions(file, QFileDevice::Permissions());
        }
        return url(name);
    }

    Q_INVOKABLE QString missing(const QString &name) const { return url(name); }

    // The HTTPS responder (made at its first use) and the plain one; each serves `path` with
    // a picture, or answers `status` with text.
    Q_INVOKABLE QString tlsError()
    {
        ensureTls();
        return m_tlsError;
    }
    Q_INVOKABLE QString httpsUrl(const QString &path)
    {
        ensureTls();
        return m_https ? m_https->baseUrl().toString() + path : QString();
    }
    Q_INVOKABLE QString httpUrl(const QString &path) const
    {
        return m_http.baseUrl().toString() + path;
    }
    Q_INVOKABLE void servePicture(bool secure, const QString &path, int width, int height,
                                  bool hold = false)
    {
        HttpResponder::Answer answer;
        answer.body = encoded(width, height, QStringLiteral("#20a040"), QStringLiteral("png"));
        answer.extraHeaders = "Content-Type: image/png\r\n";
        answer.hold = hold;
        if (HttpResponder *target = responder(secure))
            target->answer(path.toUtf8(), answer);
    }
    Q_INVOKABLE void serveStatus(bool secure, const QString &path, int status)
    {
        HttpResponder::Answer answer;
        answer.status = status;
        answer.body = "not here";
        answer.extraHeaders = "Content-Type: text/plain\r\n";
        if (HttpResponder *target = responder(secure))
            target->answer(path.toUtf8(), answer);
    }
    Q_INVOKABLE void releaseHeld(bool secure)
    {
        if (HttpResponder *target = responder(secure))
            target->releaseHeld();
    }
    Q_INVOKABLE int requestCount(bool secure)
    {
        HttpResponder *target = responder(secure);
        return target ? int(target->requests.size()) : -1;
    }

private:
    HttpResponder *responder(bool secure)
    {
        if (!secure)
            return &m_http;
        ensureTls();
        return m_https.get();
    }

    void ensureTls()
    {
        if (m_https || !m_tlsError.isEmpty())
            return;
        const HttpResponder::TlsIdentity identity =
                HttpResponder::makeTlsIdentity(m_folder.path());
        if (!identity.error.isEmpty()) {
            m_tlsError = identity.error;
            return;
        }
        // Only this test process trusts the certificate.
        HttpResponder::trustInThisProcess(identity.certificate);
        m_https = std::make_unique<HttpResponder>(identity);
    }

    QTemporaryDir m_folder;
    HttpResponder m_http;
    std::unique_ptr<HttpResponder> m_https;
    QString m_tlsError;
};

// The tile view fixture, drops sent with real MIME data, and picture files and responders.
class ImageTileViewSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_tiles.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("drag"), &m_drag);
        engine->rootContext()->setContextProperty(QStringLiteral("images"), &m_images);
    }

private:
    TileViewSetup m_tiles;
    ztest::DragInjector m_drag;
    ImageSeams m_images;
};
