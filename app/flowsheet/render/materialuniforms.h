#pragma once

#include <QSGMaterialShader>

#include <cstring>

// The uniform block's start that the page's own materials share: the combined matrix (64 bytes)
// and the opacity (4 bytes) after it, written only when the renderer says they changed. Returns
// whether anything was written.
inline bool writeMatrixAndOpacity(QSGMaterialShader::RenderState &state)
{
    QByteArray *buf = state.uniformData();
    Q_ASSERT(buf->size() >= 68);
    bool changed = false;
    if (state.isMatrixDirty()) {
        const QMatrix4x4 m = state.combinedMatrix();
        std::memcpy(buf->data(), m.constData(), 64);
        changed = true;
    }
    if (state.isOpacityDirty()) {
        const float opacity = state.opacity();
        std::memcpy(buf->data() + 64, &opacity, 4);
        changed = true;
    }
    return changed;
}
