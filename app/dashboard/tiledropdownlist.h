#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

namespace zel {
class Parameter;
} // namespace zel

Q_MOC_INCLUDE("zel/core/param/parameter.h")

// Chooses the value of one parameter from a list: the view takes the entries from the
// parameter's enumeration and assigns the chosen key; the tile holds only the reference (not
// owned) and the look. Colours are texts as for every tile. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileDropDownList : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *parameter READ parameter WRITE setParameter NOTIFY
                   parameterChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    Q_INVOKABLE TileDropDownList(QObject *parent, zel::ZelHistory *history,
                                 zel::Context *context);
    ~TileDropDownList() override;

    zel::Parameter *parameter() const { return m_parameter; }
    void setParameter(zel::Parameter *parameter);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString textColor() const { return m_textColor; }
    void setTextColor(const QString &textColor);
    double radius() const { return m_radius; }
    // Non-finite values are ignored: a NaN would never compare equal and record on every write.
    void setRadius(double radius);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void parameterChanged();
    void colorChanged();
    void textColorChanged();
    void radiusChanged();

private slots:
    void parameterDestroyedHandler(QObject *o);

private:
    zel::Parameter *m_parameter = nullptr;
    QString m_color = QStringLiteral("Button");
    QString m_textColor = QStringLiteral("Button Text");
    double m_radius = 0;
};
