/*
 * Creates, fills and deletes the GPU texture array that holds a symbol's layers, one slice per
 * layer. The caller owns the array from its creation until it hands it to destroy.
 */
#include "symbolrhi.h"

#include <QtGui/private/qrhi_p.h>

#include <vector>

namespace SymbolRhi {

QRhiTexture *createLayerArray(QRhi *rhi, QSize size, int count)
{
    if (!rhi || count <= 0 || size.isEmpty())
        return nullptr;
    QRhiTexture *texture = rhi->newTextureArray(
            QRhiTexture::R8, count, size, 1,
            QRhiTexture::MipMapped | QRhiTexture::UsedWithGenerateMips);
    if (!texture)
        return nullptr;
    // newTextureArray only describes the array and create() allocates it, so a failure here leaves
    // an object to delete before null goes back.
    if (!texture->create()) {
        delete texture;
        return nullptr;
    }
    return texture;
}

void uploadLayers(QRhiResourceUpdateBatch *batch, QRhiTexture *texture, const QList<QImage> &layers)
{
    if (!batch || !texture)
        return;
    std::vector<QRhiTextureUploadEntry> entries;
    entries.reserve(size_t(layers.size()));
    for (int i = 0; i < layers.size(); ++i)
        entries.emplace_back(i, 0, QRhiTextureSubresourceUploadDescription(layers[i]));
    QRhiTextureUploadDescription description;
    description.setEntries(entries.begin(), entries.end());
    batch->uploadTexture(texture, description);
    // Queued after the upload, because the smaller levels are computed from level 0.
    batch->generateMips(texture);
}

void destroy(QRhiTexture *texture)
{
    delete texture;
}

} // namespace SymbolRhi
