#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

// One picture: `source` is a "file://" or "https://" URL used as it stands, or the name of a
// project image that the view looks up; the default "..." is neither, so a new tile shows the
// placeholder until a picture is chosen. `stretch` fills the tile instead of fitting the
// picture inside it. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileImage : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Complex constructor, use JsonContext instead")
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch NOTIFY stretchChanged)

public:
    Q_INVOKABLE TileImage(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileImage() override;

    QString source() const { return m_source; }
    void setSource(const QString &source);
    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void sourceChanged();
    void stretchChanged();

private:
    QString m_source = QStringLiteral("...");
    bool m_stretch = false;
};
