#pragma once

#include "app_flowsheet_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zelobject.h"

#include <QPoint>
#include <QtQml/qqmlregistration.h>

// The settings of the box drawn beside a symbol: whether it and its parameter rows show, its
// width, the side it sits on (or a free place), and the anchor at which the view attaches it,
// kept 10 page units clear of the symbol's turned outline. Child of its Symbol; GUI thread only.
class APP_FLOWSHEET_EXPORT SymbolLabel : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool paramVisible READ paramVisible WRITE setParamVisible NOTIFY paramVisibleChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(Position position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool showDescriptions READ showDescriptions WRITE setShowDescriptions NOTIFY
                   showDescriptionsChanged)
    Q_PROPERTY(bool showLabels READ showLabels WRITE setShowLabels NOTIFY showLabelsChanged)
    Q_PROPERTY(QPoint anchor READ anchor NOTIFY anchorChanged)

public:
    enum Position { Bottom = 0, Right = 1, Top = 2, Left = 3, Custom = 4 };
    Q_ENUM(Position)

    SymbolLabel(QObject *parent, zel::ZelHistory *history);
    ~SymbolLabel() override;

    bool paramVisible() const { return m_paramVisible; }
    void setParamVisible(bool paramVisible);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    Position position() const { return m_position; }
    void setPosition(Position position);
    QPoint location() const { return m_location; }
    void setLocation(QPoint location);
    int width() const { return m_width; }
    // Never below 10.
    void setWidth(int width);
    bool selected() const { return m_selected; }
    // View state: never recorded, and announced on every call.
    void setSelected(bool selected);
    bool showDescriptions() const { return m_showDescriptions; }
    void setShowDescriptions(bool showDescriptions);
    bool showLabels() const { return m_showLabels; }
    void setShowLabels(bool showLabels);
    QPoint anchor() const { return m_anchor; }

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

public slots:
    void updateLabelLocation();

signals:
    void paramVisibleChanged();
    void visibleChanged();
    void positionChanged();
    void locationChanged();
    void widthChanged();
    void selectedChanged();
    void showDescriptionsChanged();
    void showLabelsChanged();
    void anchorChanged();

private:
    bool m_paramVisible = true;
    bool m_visible = true;
    Position m_position = Bottom;
    int m_width = 40;
    QPoint m_location;
    bool m_selected = false;
    bool m_showDescriptions = false;
    bool m_showLabels = false;
    QPoint m_anchor;
};
