/*
 * Turns an image URL's id into a decoded picture: the name is cut out, its bytes fetched from the
 * project, then read from memory, scaled down where the request allows.
 */
#include "app/core/project/projectimageprovider.h"

#include "app/core/project/project.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QUrl>

ProjectImageProvider::ProjectImageProvider(Project *project)
    : QQuickImageProvider(QQmlImageProviderBase::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading)
    , m_project(project)
{
    Q_ASSERT(m_project);
}

ProjectImageProvider::~ProjectImageProvider() = default;

QImage ProjectImageProvider::requestImage(const QString &id, QSize *size,
                                          const QSize &requestedSize)
{
    // Cut before decoding, so an encoded question mark stays in the name: "a%3Fb?2" gives "a?b".
    const qsizetype query = id.lastIndexOf(QLatin1Char('?'));
    // Names travel percent-encoded in the URL.
    const QString name = QUrl::fromPercentEncoding((query < 0 ? id : id.left(query)).toUtf8());
    // Must outlive the buffer and reader, which work on this array without copying it.
    QByteArray bytes = m_project->imageData(name);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize fullSize = reader.size();
    if (size)
        *size = fullSize;
    // Only a picture larger in both directions is decoded smaller; an unset request (no
    // positive width and height) means the full picture.
    if (requestedSize.width() > 0 && requestedSize.height() > 0
        && fullSize.width() > requestedSize.width() && fullSize.height() > requestedSize.height())
        reader.setScaledSize(fullSize.scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
    // A 4000x2000 picture requested at 500x500 is read at 1000x500, while `size` still reports
    // 4000x2000. Undecodable bytes yield a null image.
    const QImage image = reader.read();
    if (image.isNull())
        qWarning() << "ProjectImageProvider::requestImage" << reader.errorString();
    return image;
}
