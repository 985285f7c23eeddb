#pragma once

#include "app_flowsheet_export.h"

#include <QImage>
#include <QList>
#include <QSGTexture>
#include <QString>
#include <QVariantList>

class QQmlEngine;

// The layers of one symbol as one single-channel texture array, slice i for entry i of the
// layer list. A layer is an asset file name (a ready distance field inside `assetPath`), an
// image provider URL (converted into a distance field), or a list of those merged texel by
// texel; anything else, and whatever fails to load, stays an empty layer that keeps its slot.
// Loads in its constructor; the first commit creates the GPU array, queues the upload with
// GPU-made mips and releases the images. Shared by the symbol materials of one window through
// TextureCache; render thread (during synchronisation) only.
class APP_FLOWSHEET_EXPORT SymbolTexture final : public QSGTexture
{
public:
    // Provider pictures whose longer side exceeds this are scaled down first: the distance
    // transform works on twice the picture and holds 12 bytes per cell.
    static constexpr int maxProviderSide = 1024;

    SymbolTexture(QQmlEngine *engine, const QString &assetPath, const QVariantList &layers);
    ~SymbolTexture() override;

    qint64 comparisonKey() const override;
    QRhiTexture *rhiTexture() const override;
    QSize textureSize() const override;
    bool hasAlphaChannel() const override { return true; }
    // The mip chain is made on the GPU and sampled through the array's own sampler settings;
    // the scene graph has nothing to build.
    bool hasMipmaps() const override { return false; }
    void commitTextureOperations(QRhi *rhi, QRhiResourceUpdateBatch *resourceUpdates) override;

    // The loaded layer images (Grayscale8, empty where nothing loaded) until the first commit.
    const QList<QImage> &layerImages() const { return m_layers; }
    // Whether any layer has an image: a texture without one draws nothing.
    bool isDrawable() const { return m_drawable; }

    // One image source: a QString asset name, or a QUrl of a provider; null otherwise.
    static QImage loadSource(QQmlEngine *engine, const QString &assetPath, const QVariant &source);

private:
    QRhiTexture *m_texture = nullptr;
    QList<QImage> m_layers;
    QSize m_size;
    bool m_drawable = false;
    bool m_committed = false;
};
