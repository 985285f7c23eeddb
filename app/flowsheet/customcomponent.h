#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/componentsettings.h"

#include <QPointer>

namespace zel {
class ImageReference;
}

Q_MOC_INCLUDE("zel/history/imagereference.h")

// A symbol drawn from one of the project's pictures: a rectangle of the size the user sets, with
// three connection points on each edge, passing flow from any point to all others. The picture
// is not owned; its going clears the source. Neither source nor size is an undoable edit.
class APP_FLOWSHEET_EXPORT CustomComponent : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ImageReference *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)

public:
    Q_INVOKABLE CustomComponent(QObject *parent, zel::ZelHistory *history);
    ~CustomComponent() override;

    zel::ImageReference *source() const { return m_source; }
    void setSource(zel::ImageReference *source);
    int width() const { return dimensions().width(); }
    void setWidth(int width);
    int height() const { return dimensions().height(); }
    void setHeight(int height);

    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void sourceChanged();
    void widthChanged();
    void heightChanged();

private slots:
    void sourceDestroyedHandler(QObject *o);
    void updatePointLocations();

private:
    zel::ImageReference *m_source = nullptr;
};
