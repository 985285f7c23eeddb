#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

Q_MOC_INCLUDE("zel/core/param/context.h")

// A filled rectangle with an optional one-pixel border: a coloured bar, band or panel behind
// other tiles. Colours are texts: "#…" a literal, anything else a project colour name that the
// view looks up; stored unchecked. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileBar : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Complex constructor, use JsonContext instead")
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY
                   borderColorChanged)
    Q_PROPERTY(bool border READ border WRITE setBorder NOTIFY borderChanged)

public:
    Q_INVOKABLE TileBar(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileBar() override;

    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString borderColor() const { return m_borderColor; }
    void setBorderColor(const QString &borderColor);
    bool border() const { return m_border; }
    void setBorder(bool border);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void colorChanged();
    void borderColorChanged();
    void borderChanged();

private:
    QString m_color = QStringLiteral("Titlebar");
    QString m_borderColor = QStringLiteral("#000000");
    bool m_border = false;
};
