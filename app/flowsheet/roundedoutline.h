#pragma once

#include "app_flowsheet_export.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
// Rectangle's border group (QQuickPen), so that the outline reads as a Rectangle's does.
#include <private/qquickrectangle_p.h>

// A rounded rectangle's border over nothing, drawn as Rectangle draws it (`radius`,
// `border.width`, `border.color`, smoothed): a label box's outline. With a transparent fill
// Rectangle's smoothed geometry still covers the whole inside, which the software rasteriser
// shades pixel by pixel; this one draws the ring alone, and every outline in one batch with its
// neighbours. Under Qt Quick's software renderer, which draws no custom material, it is drawn
// as Rectangle is.
class APP_FLOWSHEET_EXPORT RoundedOutline : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(QQuickPen *border READ border CONSTANT FINAL)

public:
    explicit RoundedOutline(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    QQuickPen *border() const { return m_border; }

signals:
    void radiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QQuickPen *m_border;
    qreal m_radius = 0;
};
