#pragma once

#include "app_flowsheet_export.h"

#include <QImage>
#include <QList>
#include <QSize>

class QRhi;
class QRhiResourceUpdateBatch;
class QRhiTexture;

// The one place that talks to QRhi, which Qt 6.4 keeps private: the symbol texture's array of
// single-channel layers. Render thread only.
namespace SymbolRhi {

// A created R8 texture array of `count` slices of `size`, with a mip chain made on the GPU;
// null when the back end refuses it.
APP_FLOWSHEET_EXPORT QRhiTexture *createLayerArray(QRhi *rhi, QSize size, int count);

// Queues slice i = layers[i] at level 0 and the mip generation on `batch`. Every image must be
// Grayscale8 of the array's size.
APP_FLOWSHEET_EXPORT void uploadLayers(QRhiResourceUpdateBatch *batch, QRhiTexture *texture,
                                       const QList<QImage> &layers);

APP_FLOWSHEET_EXPORT void destroy(QRhiTexture *texture);

} // namespace SymbolRhi
