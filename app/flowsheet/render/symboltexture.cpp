/*
 * Turns a symbol's layer list into images on construction and into one GPU texture array on the
 * first commit. Each list entry goes through loadSource and toGray, nested lists are merged into
 * one image, and the first image that loads fixes the size of the whole array. An entry that
 * yields nothing still takes up a slot, so slice numbers match list positions. The commit does its
 * work once and empties the image list, whatever the outcome; the destructor deletes the array.
 */
#include "symboltexture.h"

#include "sdfgenerator.h"
#include "symbolrhi.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

#include <utility>

namespace {

QImage fromProvider(QQmlEngine *engine, const QUrl &url)
{
    if (!engine)
        return QImage();
    QQmlImageProviderBase *base = engine->imageProvider(url.host());
    // A missing provider and one of another type both end as null here, so one check covers them.
    auto *provider = dynamic_cast<QQuickImageProvider *>(base);
    if (!provider) {
        qWarning() << "[flowsheet] SymbolTexture::loadSource"
                   << "Couldn't find image provider for" << url;
        return QImage();
    }
    // image://images/pump?3 asks for "pump?3".
    const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    QSize size;
    QImage image = provider->requestImage(id, &size, QSize());
    if (image.isNull()) {
        qWarning() << "[flowsheet] SymbolTexture::loadSource"
                   << "Failed to load image from image provider" << url;
    } else if (image.width() > SymbolTexture::maxProviderSide
               || image.height() > SymbolTexture::maxProviderSide) {
        qWarning() << "[flowsheet] SymbolTexture::loadSource"
                   << "Image from image provider too large, scaled down:" << url << image.size();
        // Keeps the proportions: 2048 x 512 becomes 1024 x 256.
        image = image.scaled(SymbolTexture::maxProviderSide, SymbolTexture::maxProviderSide,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return SdfGenerator::makeSdf(image, url.path().replace(u'/', u'_'));
}

// Brings each image to one byte per texel, which the merge loop and the single-channel upload rely
// on. Null passes through, so that callers can test for it.
QImage toGray(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_Grayscale8)
        return image;
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

QImage SymbolTexture::loadSource(QQmlEngine *engine, const QString &assetPath,
                                 const QVariant &source)
{
    if (source.isNull())
        return QImage();
    switch (source.metaType().id()) {
    case QMetaType::QString:
        // Asset files are distance fields already: read as they are.
        return QImage(assetPath + source.toString());
    case QMetaType::QUrl:
        return fromProvider(engine, source.toUrl());
    default:
        qDebug() << "[flowsheet] SymbolTexture::loadSource" << "Image source not supported"
                 << source;
        return QImage();
    }
}

SymbolTexture::SymbolTexture(QQmlEngine *engine, const QString &assetPath,
                             const QVariantList &layers)
{
    m_layers.reserve(layers.size());
    for (const QVariant &entry : layers) {
        QImage layer;
        if (entry.metaType().id() == QMetaType::QVariantList) {
            for (const QVariant &element : entry.toList()) {
                const QImage image = toGray(loadSource(engine, assetPath, element));
                if (image.isNull()) {
                    qWarning() << "[flowsheet] SymbolTexture::SymbolTexture"
                               << "Failed to load multi-layer" << assetPath + element.toString()
                               << "in layers" << layers;
                    continue;
                }
                // The first element that loads sets the size for the rest of the list. Starting
                // from zeros makes the merge leave that element's texels unchanged.
                if (layer.isNull()) {
                    layer = QImage(image.size(), QImage::Format_Grayscale8);
                    layer.fill(0);
                }
                if (image.size() != layer.size()) {
                    qWarning() << "[flowsheet] SymbolTexture::SymbolTexture"
                               << "Skipped multi-layer element of another size"
                               << assetPath + element.toString() << image.size() << "instead of"
                               << layer.size() << "in layers" << layers;
                    continue;
                }
                for (int y = 0; y < layer.height(); ++y) {
                    uchar *out = layer.scanLine(y);
                    const uchar *in = image.constScanLine(y);
                    // The larger value wins: texels 40 and 200 merge to 200, whatever the order of
                    // the elements.
                    for (int x = 0; x < layer.width(); ++x)
                        out[x] = qMax(out[x], in[x]);
                }
            }
        } else {
            layer = toGray(loadSource(engine, assetPath, entry));
            if (layer.isNull()) {
                qWarning() << "[flowsheet] SymbolTexture::SymbolTexture" << "Failed to load"
                           << assetPath + entry.toString() << "in layers" << layers;
            }
        }
        // With entries that load as 64 x 64, nothing and 32 x 32, m_size becomes 64 x 64; the 32 x
        // 32 image stays in the list until the commit swaps it for zeros.
        if (!layer.isNull() && m_size.isEmpty()) {
            m_size = layer.size();
        } else if (!layer.isNull() && layer.size() != m_size) {
            qWarning() << "[flowsheet] SymbolTexture::SymbolTexture" << "Layer"
                       << m_layers.size() << "of size" << layer.size() << "instead of" << m_size
                       << "drawn empty in layers" << layers;
        }
        // Appended even when null, so that the entry keeps its slot.
        m_layers.append(layer);
    }
    m_drawable = !m_size.isEmpty();
}

SymbolTexture::~SymbolTexture()
{
    SymbolRhi::destroy(m_texture);
}

// Before the array exists the object's own address stands in, so two textures still waiting for
// their commit compare as different. The key changes once the array is created.
qint64 SymbolTexture::comparisonKey() const
{
    return m_texture ? qint64(quintptr(m_texture)) : qint64(quintptr(this));
}

QRhiTexture *SymbolTexture::rhiTexture() const
{
    return m_texture;
}

QSize SymbolTexture::textureSize() const
{
    return m_size.isEmpty() ? QSize() : m_size;
}

void SymbolTexture::commitTextureOperations(QRhi *rhi, QRhiResourceUpdateBatch *resourceUpdates)
{
    if (m_committed || m_layers.isEmpty())
        return;
    // Set before the work starts, so that a failed creation is not tried again on the next commit.
    m_committed = true;
    if (!m_drawable) {
        m_layers.clear();
        return;
    }
    m_texture = SymbolRhi::createLayerArray(rhi, m_size, int(m_layers.size()));
    if (!m_texture) {
        qWarning() << "[flowsheet] SymbolTexture::commitTextureOperations"
                   << "Couldn't create texture";
        m_layers.clear();
        return;
    }
    // Every slice gets texels: a layer that failed, or one of another size, is uploaded as
    // zeros so that it draws nothing and nothing is read from undefined memory.
    QList<QImage> slices = std::exchange(m_layers, {});
    QImage blank;
    for (QImage &slice : slices) {
        // A null image has size 0 x 0, which cannot equal m_size here, so this one test catches
        // failed layers and wrong sizes alike.
        if (slice.size() == m_size)
            continue;
        // Made on first need, then shared by the slots that need it.
        if (blank.isNull()) {
            blank = QImage(m_size, QImage::Format_Grayscale8);
            blank.fill(0);
        }
        slice = blank;
    }
    SymbolRhi::uploadLayers(resourceUpdates, m_texture, slices);
}
