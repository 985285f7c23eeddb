#pragma once

#include "app_flowsheet_export.h"

#include "symboltexture.h"

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QVariantList>
#include <QVector4D>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Draws one flowsheet symbol: up to four distance-field layers of one shared texture array,
// each tinted with its colour and cut by its clip line, composited front to back (layer 0 in
// front) by one fragment pass, so the symbol stays sharp at every zoom. The quad reaches
// clearScale x 5 item units past the item on every side, where the artwork's margin lies.
// The item's opacity does not reach the symbol. GUI thread for the properties; the node is
// built during the scene graph's synchronisation.
class APP_FLOWSHEET_EXPORT SymbolRenderer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList layers READ layers WRITE setLayers NOTIFY layersChanged FINAL)
    Q_PROPERTY(QList<QColor> layerColors READ layerColors WRITE setLayerColors NOTIFY
                       layerColorsChanged FINAL)
    Q_PROPERTY(QList<QVector4D> clipLines READ clipLines WRITE setClipLines NOTIFY
                       clipLinesChanged FINAL)
    Q_PROPERTY(double clearScale READ clearScale WRITE setClearScale NOTIFY clearScaleChanged FINAL)

public:
    enum DirtyFlag {
        DirtyTexture = 0x1,
        DirtyMaterial = 0x2,
        DirtyGeometry = 0x4,
    };
    Q_DECLARE_FLAGS(DirtyFlags, DirtyFlag)

    static constexpr int maxLayers = 4;

    explicit SymbolRenderer(QQuickItem *parent = nullptr);
    ~SymbolRenderer() override;

    QVariantList layers() const { return m_layers; }
    void setLayers(const QVariantList &layers);
    QList<QColor> layerColors() const { return m_layerColors; }
    void setLayerColors(const QList<QColor> &colors);
    QList<QVector4D> clipLines() const { return m_clipLines; }
    void setClipLines(const QList<QVector4D> &lines);
    double clearScale() const { return m_clearScale; }
    void setClearScale(double scale);

    // Changes collected since the last synchronisation.
    DirtyFlags dirty() const { return m_dirty; }
    void markDirty(DirtyFlags bits);

    // The margin of the quad around the item: clearScale x 5, 0 where that is not finite.
    double margin() const;

signals:
    void layerColorsChanged();
    void layersChanged();
    void clearScaleChanged();
    void clipLinesChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    QList<QColor> m_layerColors;
    QList<QVector4D> m_clipLines;
    QVariantList m_layers;
    QString m_assetPath = QStringLiteral(":/app/flowsheet/assets/");
    DirtyFlags m_dirty;
    double m_clearScale = 1.0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SymbolRenderer::DirtyFlags)

class APP_FLOWSHEET_EXPORT SymbolTextureMaterial final : public QSGMaterial
{
public:
    SymbolTextureMaterial();
    ~SymbolTextureMaterial() override;

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override;
    int compare(const QSGMaterial *other) const override;

    void setTexture(std::shared_ptr<SymbolTexture> texture) { m_texture = std::move(texture); }
    std::shared_ptr<SymbolTexture> texture() const { return m_texture; }

    QColor layerColors[SymbolRenderer::maxLayers];
    QVector4D clipLines[SymbolRenderer::maxLayers];
    // How many layers, from the front, the shader composites (1 to maxLayers): those behind the
    // last one with a colour add nothing. Each count is a type of its own, with a shader that
    // samples only those layers.
    int layerCount = SymbolRenderer::maxLayers;

private:
    // `layerCount` kept within 1 to maxLayers, for the type and the shader alike.
    int drawnLayers() const;

    std::shared_ptr<SymbolTexture> m_texture;
};

// Uniform block "buf" (std140, 192 bytes): qt_Matrix, layerColor[4] (straight RGBA),
// cliplines[4]; the layer array at binding 1. The same block for every layer count.
class APP_FLOWSHEET_EXPORT SymbolTextureShader final : public QSGMaterialShader
{
public:
    explicit SymbolTextureShader(int layerCount = SymbolRenderer::maxLayers);
    ~SymbolTextureShader() override;

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial,
                           QSGMaterial *oldMaterial) override;
    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture,
                            QSGMaterial *newMaterial, QSGMaterial *oldMaterial) override;
    bool updateGraphicsPipelineState(RenderState &state, GraphicsPipelineState *ps,
                                     QSGMaterial *newMaterial, QSGMaterial *oldMaterial) override;
};

class APP_FLOWSHEET_EXPORT SymbolTextureNode final : public QSGGeometryNode
{
public:
    SymbolTextureNode();
    ~SymbolTextureNode() override;

    SymbolTextureMaterial *symbolMaterial() const
    {
        return static_cast<SymbolTextureMaterial *>(material());
    }
};
