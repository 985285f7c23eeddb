#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

namespace zel {
class Parameter;
} // namespace zel

Q_MOC_INCLUDE("zel/core/param/parameter.h")

// A text field in which the operator reads and edits the value of one parameter as text, on one
// line or several, with an optional border. The tile holds only the reference (not owned) and
// forgets it when the parameter goes. Colours are texts as for every tile. No title bar. GUI
// thread only.
class APP_DASHBOARD_EXPORT TileTextArea : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *parameter READ parameter WRITE setParameter NOTIFY
                   parameterChanged)
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine NOTIFY singleLineChanged)
    Q_PROPERTY(bool border READ border WRITE setBorder NOTIFY borderChanged)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY
                   borderColorChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    Q_INVOKABLE TileTextArea(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileTextArea() override;

    zel::Parameter *parameter() const { return m_parameter; }
    void setParameter(zel::Parameter *parameter);
    QString borderColor() const { return m_borderColor; }
    void setBorderColor(const QString &borderColor);
    bool border() const { return m_border; }
    void setBorder(bool border);
    bool singleLine() const { return m_singleLine; }
    void setSingleLine(bool singleLine);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void parameterChanged();
    void borderColorChanged();
    void borderChanged();
    void singleLineChanged();
    void enabledChanged();

private slots:
    void parameterDestroyedHandler(QObject *o);

private:
    zel::Parameter *m_parameter = nullptr;
    QString m_borderColor = QStringLiteral("#000000");
    bool m_border = true;
    bool m_singleLine = true;
    bool m_enabled = true;
};
