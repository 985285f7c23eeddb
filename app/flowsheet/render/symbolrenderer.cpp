/*
 * Draws a symbol as one textured quad whose layers get their own colour and clip line in the
 * shader. The setters note what changed in a set of dirty bits and ask for a repaint;
 * updatePaintNode then refreshes just those parts of the node. It settles the texture first,
 * because without a drawable one the quad has no vertices. The material carries texture, colours
 * and clip lines, its type and comparison tell the renderer which symbols may be drawn together,
 * and the shader copies its values into the uniform block.
 */
#include "symbolrenderer.h"

#include "texturecache.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fills the slots beyond the end of the caller's list, so that no line from an earlier, longer
// list stays in the material.
const QVector4D kNoClip(1.0f, 0.0f, -1.0f, 0.0f);

bool sameColors(const QList<QColor> &a, const QList<QColor> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Exact, component by component: a NaN never equals anything.
bool sameLine(const QVector4D &a, const QVector4D &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z() && a.w() == b.w();
}

bool sameLines(const QList<QVector4D> &a, const QList<QVector4D> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameLine(a[i], b[i]))
            return false;
    }
    return true;
}

// -1, 0, 1; a comparison that involves NaN sorts "after".
int compareFloat(float a, float b)
{
    if (a < b)
        return -1;
    if (a == b)
        return 0;
    // Two materials that differ only by a NaN each sort after the other, so they never compare
    // equal.
    return 1;
}

} // namespace

// ---- SymbolRenderer -------------------------------------------------------------------------

SymbolRenderer::SymbolRenderer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
}

SymbolRenderer::~SymbolRenderer() = default;

void SymbolRenderer::setLayers(const QVariantList &layers)
{
    // The new value is stored before the signal goes out, so a handler that reads the property
    // back sees it. The other setters keep the same order.
    if (m_layers == layers)
        return;
    m_layers = layers;
    emit layersChanged();
    markDirty(DirtyTexture);
}

void SymbolRenderer::setLayerColors(const QList<QColor> &colors)
{
    if (sameColors(m_layerColors, colors))
        return;
    m_layerColors = colors;
    emit layerColorsChanged();
    markDirty(DirtyMaterial);
}

void SymbolRenderer::setClipLines(const QList<QVector4D> &lines)
{
    // Since NaN equals nothing, a list that contains one counts as changed on every call, even
    // when the same list is set again.
    if (sameLines(m_clipLines, lines))
        return;
    m_clipLines = lines;
    emit clipLinesChanged();
    markDirty(DirtyMaterial);
}

void SymbolRenderer::setClearScale(double scale)
{
    if (m_clearScale == scale)
        return;
    m_clearScale = scale;
    emit clearScaleChanged();
    // The scale affects only the margin around the quad, so texture and material stay as they are.
    markDirty(DirtyGeometry);
}

void SymbolRenderer::markDirty(DirtyFlags bits)
{
    // Bits add up until the next updatePaintNode, so a new colour and a new scale set before one
    // frame are both applied. That function runs while the GUI thread is blocked, which is why the
    // field needs no lock.
    m_dirty |= bits;
    update();
}

double SymbolRenderer::margin() const
{
    // A scale of 2 widens the quad by 10 units on each side. An infinite or NaN scale gives no
    // margin, which keeps such values out of the vertices.
    const double m = m_clearScale * 5.0;
    return std::isfinite(m) ? m : 0.0;
}

void SymbolRenderer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The vertices are in item coordinates, so a mere move leaves them valid.
    if (newGeometry.size() != oldGeometry.size())
        markDirty(DirtyGeometry);
}

QSGNode *SymbolRenderer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<SymbolTextureNode *>(old);
    const bool fresh = !node;
    if (fresh) {
        // A new node holds none of the item's state, so every part has to be written whatever was
        // pending.
        m_dirty = DirtyTexture | DirtyMaterial | DirtyGeometry;
        node = new SymbolTextureNode;
    }
    SymbolTextureMaterial *material = node->symbolMaterial();

    if (m_dirty & DirtyTexture) {
        material->setTexture(TextureCache::texture(window(), m_assetPath, m_layers,
                                                   qmlEngine(this)));
        node->markDirty(QSGNode::DirtyMaterial);
    }
    const std::shared_ptr<SymbolTexture> texture = material->texture();
    // Tested on every call, not only after a texture change, so the vertices follow the current
    // state of the texture the material already holds.
    const bool drawable = texture && texture->isDrawable();
    if (!drawable) {
        // Nothing loaded: no node at all, or, once the scene graph holds one, a node without
        // vertices, so that nothing samples a texture that has no GPU image.
        if (fresh) {
            // Clearing the bits loses nothing: with no node returned, the next call starts fresh
            // and sets them all again.
            m_dirty = {};
            delete node;
            return nullptr;
        }
        // Only the texture bit is done with. Pending colour or size changes stay noted and are
        // applied once there is a drawable texture.
        m_dirty &= ~DirtyFlags(DirtyTexture);
        if (node->geometry()->vertexCount() != 0) {
            node->geometry()->allocate(0);
            node->markDirty(QSGNode::DirtyGeometry);
        }
        return node;
    }
    // After a spell without vertices the four are allocated anew with undefined contents, so the
    // geometry bit is forced to have them written below.
    if (node->geometry()->vertexCount() != 4) {
        node->geometry()->allocate(4);
        m_dirty |= DirtyGeometry;
    }
    if (m_dirty & DirtyMaterial) {
        for (int i = 0; i < maxLayers; ++i) {
            material->layerColors[i] = i < m_layerColors.size() ? m_layerColors[i]
                                                                : QColor(Qt::transparent);
            material->clipLines[i] = i < m_clipLines.size() ? m_clipLines[i] : kNoClip;
        }
        // A transparent layer adds nothing to the picture but costs the software rasteriser a
        // filtered fetch at every pixel of the quad: a valve whose flow is not lit has one
        // layer to draw of its four. Symbols whose colours differ never share a batch, so
        // a shader per count parts none.
        int count = maxLayers;
        // Only transparent layers at the end are cut: with the third of four visible and the
        // second transparent, the count is 3. At least one layer remains even if all are
        // transparent.
        while (count > 1 && material->layerColors[count - 1].alpha() == 0)
            --count;
        material->layerCount = count;
        node->markDirty(QSGNode::DirtyMaterial);
    }
    if (m_dirty & DirtyGeometry) {
        const auto w = float(width());
        const auto h = float(height());
        const auto m = float(margin());
        QSGGeometry::TexturedPoint2D *v = node->geometry()->vertexDataAsTexturedPoint2D();
        // The texture spans the item plus its margin. For a 40 by 20 item with margin 5 the
        // corners are (-5, -5), (-5, 25), (45, -5) and (45, 25), in the zigzag order a triangle
        // strip needs.
        v[0].set(-m, -m, 0.0f, 0.0f);
        v[1].set(-m, h + m, 0.0f, 1.0f);
        v[2].set(w + m, -m, 1.0f, 0.0f);
        v[3].set(w + m, h + m, 1.0f, 1.0f);
        node->markDirty(QSGNode::DirtyGeometry);
    }
    m_dirty = {};
    return node;
}

// ---- SymbolTextureMaterial ------------------------------------------------------------------

SymbolTextureMaterial::SymbolTextureMaterial()
{
    // Makes the renderer draw the quad in stacking order with blending instead of treating it as
    // opaque.
    setFlag(Blending);
}

SymbolTextureMaterial::~SymbolTextureMaterial() = default;

int SymbolTextureMaterial::drawnLayers() const
{
    // The bounds keep the index into the type table and the shader's file name valid for whatever
    // count was set.
    return std::clamp(layerCount, 1, SymbolRenderer::maxLayers);
}

QSGMaterialType *SymbolTextureMaterial::type() const
{
    // The renderer reuses one shader for materials of one type, so each layer count needs its own
    // type: 3 layers use types[2]. The objects are static because their addresses are the
    // identity.
    static QSGMaterialType types[SymbolRenderer::maxLayers];
    return &types[drawnLayers() - 1];
}

QSGMaterialShader *SymbolTextureMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    // Must use the same count as type(), or a shader for one count would serve materials of
    // another.
    return new SymbolTextureShader(drawnLayers());
}

int SymbolTextureMaterial::compare(const QSGMaterial *other) const
{
    // The renderer compares only materials of the same type, which makes the cast valid. A
    // material without a texture counts as key 0.
    const auto *o = static_cast<const SymbolTextureMaterial *>(other);
    const qint64 a = m_texture ? m_texture->comparisonKey() : 0;
    const qint64 b = o->m_texture ? o->m_texture->comparisonKey() : 0;
    if (a != b)
        return a < b ? -1 : 1;
    for (int i = 0; i < SymbolRenderer::maxLayers; ++i) {
        const uint ca = layerColors[i].rgba();
        const uint cb = o->layerColors[i].rgba();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    for (int i = 0; i < SymbolRenderer::maxLayers; ++i) {
        for (int c = 0; c < 4; ++c) {
            if (const int r = compareFloat(clipLines[i][c], o->clipLines[i][c]))
                return r;
        }
    }
    return 0;
}

// ---- SymbolTextureShader --------------------------------------------------------------------

SymbolTextureShader::SymbolTextureShader(int layerCount)
{
    // Needed for updateGraphicsPipelineState to be called at all.
    setFlag(UpdatesGraphicsPipelineState);
    setShaderFileName(VertexStage, QStringLiteral(":/app/shaders/sdf_texture.vert.qsb"));
    // The full count uses the name without a number; a count of 2 loads sdf_texture_2.frag.qsb.
    // Each smaller count from 1 up needs its own file in the resources.
    setShaderFileName(FragmentStage,
                      layerCount >= SymbolRenderer::maxLayers
                              ? QStringLiteral(":/app/shaders/sdf_texture.frag.qsb")
                              : QStringLiteral(":/app/shaders/sdf_texture_%1.frag.qsb")
                                        .arg(layerCount));
}

SymbolTextureShader::~SymbolTextureShader() = default;

bool SymbolTextureShader::updateUniformData(RenderState &state, QSGMaterial *newMaterial,
                                            QSGMaterial *oldMaterial)
{
    // The block holds the matrix in bytes 0 to 63, the colours from 64 and the clip lines from
    // 128, each 16 bytes apart: layer 2 has its colour at 96 and its line at 160. The shaders'
    // block must have the same layout.
    QByteArray *buf = state.uniformData();
    Q_ASSERT_X(buf->size() == 64 * 3, "SymbolTextureShader::updateUniformData",
               "buf->size() == 64*3");
    bool changed = false;
    char *data = buf->data();
    if (state.isMatrixDirty()) {
        const QMatrix4x4 m = state.combinedMatrix();
        std::memcpy(data, m.constData(), 64);
        changed = true;
    }
    const auto *now = static_cast<SymbolTextureMaterial *>(newMaterial);
    // There is no previous material when the shader has just been bound, and then everything is
    // written. Otherwise equal values are still in the buffer, and the result depends on the
    // matrix alone.
    if (const auto *before = static_cast<SymbolTextureMaterial *>(oldMaterial)) {
        bool same = true;
        for (int i = 0; same && i < SymbolRenderer::maxLayers; ++i) {
            same = before->layerColors[i] == now->layerColors[i]
                    && before->clipLines[i].x() == now->clipLines[i].x()
                    && before->clipLines[i].y() == now->clipLines[i].y()
                    && before->clipLines[i].z() == now->clipLines[i].z()
                    && before->clipLines[i].w() == now->clipLines[i].w();
        }
        if (same)
            return changed;
    }
    for (int i = 0; i < SymbolRenderer::maxLayers; ++i) {
        float rgba[4];
        now->layerColors[i].getRgbF(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        std::memcpy(data + 64 + 16 * i, rgba, 16);
        const float line[4] = { now->clipLines[i].x(), now->clipLines[i].y(),
                                now->clipLines[i].z(), now->clipLines[i].w() };
        std::memcpy(data + 128 + 16 * i, line, 16);
    }
    return true;
}

void SymbolTextureShader::updateSampledImage(RenderState &state, int binding,
                                             QSGTexture **texture, QSGMaterial *newMaterial,
                                             QSGMaterial *)
{
    // The symbol texture is the only one set here, at binding 1.
    if (binding != 1)
        return;
    const auto *material = static_cast<SymbolTextureMaterial *>(newMaterial);
    SymbolTexture *t = material->texture().get();
    // Queues any pending upload of the image, which has to happen before the quad samples it. The
    // material keeps ownership; only a plain pointer is handed on.
    if (t)
        t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    *texture = t;
}

bool SymbolTextureShader::updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *ps,
                                                      QSGMaterial *, QSGMaterial *)
{
    // These factors expect colours already multiplied by their alpha, so the fragment shader has
    // to output them that way. The comparison comes before the assignments so that the return
    // value reports a real change.
    const bool same = ps->blendEnable && ps->srcColor == GraphicsPipelineState::One
            && ps->dstColor == GraphicsPipelineState::OneMinusSrcAlpha;
    ps->blendEnable = true;
    ps->srcColor = GraphicsPipelineState::One;
    ps->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
    return !same;
}

// ---- SymbolTextureNode ----------------------------------------------------------------------

SymbolTextureNode::SymbolTextureNode()
{
    // The node deletes both objects allocated below, and the material's share in the texture goes
    // with them.
    setFlags(OwnsGeometry | OwnsMaterial);
    // The four vertices stay unset here; updatePaintNode fills them before it returns a new node.
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(geometry);
    setMaterial(new SymbolTextureMaterial);
}

SymbolTextureNode::~SymbolTextureNode() = default;
