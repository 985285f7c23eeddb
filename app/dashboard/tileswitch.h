#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

namespace zel {
class Parameter;
} // namespace zel

Q_MOC_INCLUDE("zel/core/param/parameter.h")

// An on/off switch for one boolean parameter, labelled with the parameter's name, its
// description, or both. The tile holds only the reference (not owned) and forgets it when the
// parameter goes; the view reads and writes the value. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileSwitch : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *parameter READ parameter WRITE setParameter NOTIFY
                   parameterChanged)
    Q_PROPERTY(bool showName READ showName WRITE setShowName NOTIFY showNameChanged)
    Q_PROPERTY(bool showDescription READ showDescription WRITE setShowDescription NOTIFY
                   showDescriptionChanged)

public:
    Q_INVOKABLE TileSwitch(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileSwitch() override;

    zel::Parameter *parameter() const { return m_parameter; }
    void setParameter(zel::Parameter *parameter);
    bool showName() const { return m_showName; }
    void setShowName(bool showName);
    bool showDescription() const { return m_showDescription; }
    void setShowDescription(bool showDescription);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void parameterChanged();
    void showNameChanged();
    void showDescriptionChanged();

private slots:
    void parameterDestroyedHandler(QObject *o);

private:
    zel::Parameter *m_parameter = nullptr;
    bool m_showName = true;
    bool m_showDescription = true;
};
