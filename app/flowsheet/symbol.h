/*
 * Presents a placed component to QML and C++ as one object: settings such as scale, rotation and
 * threshold are members here, while size, variants, points and kind flags are looked up in the
 * attached ComponentSettings on demand. As properties, componentState and activeArea are
 * read-only; they change through updateComponentState and through the flow slots with
 * setActiveArea. The two area lists carry a flow pass from resetFlow to finishFlow. After
 * fromJson, dropUnresolvedParameters may run once late references have had their chance to
 * resolve.
 */
#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/angles.h"
#include "app/flowsheet/sheetspaceelement.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zellist.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class ComponentSettings;
class SymbolLabel;
class SymbolPoint;

namespace zel {
class Parameter;
}

// The properties below point to types that are only forward-declared here; these lines give the
// moc-generated code their full definitions without burdening those who include this header.
Q_MOC_INCLUDE("app/flowsheet/componentsettings.h")
Q_MOC_INCLUDE("app/flowsheet/symbollabel.h")
Q_MOC_INCLUDE("app/flowsheet/routepoint.h")
Q_MOC_INCLUDE("zel/core/param/parameter.h")

// One component placed on a page: its kind (a ComponentSettings it owns), where and how it is
// drawn, its name and label, its binding to a control parameter from which its state follows,
// and the areas the flow-path preview lights. Every edit through its properties is recorded in
// the page's history. Child of its page; GUI thread only.
class APP_FLOWSHEET_EXPORT Symbol : public SheetSpaceElement, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *controlParameter READ controlParameter WRITE setControlParameter
                   NOTIFY controlParameterChanged)
    Q_PROPERTY(zel::ZelList *additionalParameters READ additionalParameters CONSTANT)
    Q_PROPERTY(QVariant componentState READ componentState NOTIFY componentStateChanged)
    Q_PROPERTY(double clearScale READ clearScale WRITE setClearScale NOTIFY clearScaleChanged)
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(QString currentVariant READ currentVariant WRITE setCurrentVariant NOTIFY
                   currentVariantChanged)
    Q_PROPERTY(Angles::Angle rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(
        bool invertControl READ invertControl WRITE setInvertControl NOTIFY invertControlChanged)
    Q_PROPERTY(QString className READ className CONSTANT)
    Q_PROPERTY(QList<bool> activeArea READ activeArea NOTIFY activeAreaChanged)
    Q_PROPERTY(SymbolLabel *label READ label CONSTANT)
    Q_PROPERTY(ComponentSettings *component READ component WRITE setComponent NOTIFY
                   componentChanged)
    Q_PROPERTY(QString componentName READ componentName WRITE setComponentName NOTIFY
                   componentNameChanged)
    Q_PROPERTY(QStringList variants READ variants CONSTANT)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(QSize dimensions READ dimensions CONSTANT)
    Q_PROPERTY(bool needsControlParameter READ needsControlParameter CONSTANT)
    Q_PROPERTY(bool flowSource READ flowSource CONSTANT)
    Q_PROPERTY(bool enableOnPreview READ enableOnPreview WRITE setEnableOnPreview NOTIFY
                   enableOnPreviewChanged)
    Q_PROPERTY(bool includeInNestedSheet READ includeInNestedSheet WRITE setIncludeInNestedSheet
                   NOTIFY includeInNestedSheetChanged)
    Q_PROPERTY(bool multipleStates READ multipleStates CONSTANT)
    Q_PROPERTY(bool textBox READ textBox CONSTANT)
    Q_PROPERTY(bool sheet READ sheet CONSTANT)
    Q_PROPERTY(zel::ZelList *symbolPoints READ symbolPoints CONSTANT)

public:
    // Invokable, so that the meta-object can construct the symbol by way of newInstance. The
    // result has a label but no component yet.
    Q_INVOKABLE Symbol(QObject *parent, zel::ZelHistory *history);
    // The location is read as the centre unless TopLeft is passed, while location() reports the
    // top-left corner in both cases. An unusable className yields a valve.
    Q_INVOKABLE Symbol(QObject *parent, zel::ZelHistory *history, QString className,
                       QPoint location,
                       SheetSpaceElement::Origin locationOrigin = SheetSpaceElement::Center);
    ~Symbol() override;

    // Not owned: null while unbound, and reset to null when the parameter is destroyed.
    zel::Parameter *controlParameter() const { return m_controlParameter; }
    void setControlParameter(zel::Parameter *parameter);
    zel::ZelList *additionalParameters() { return &m_additionalParameters; }
    // A bool for ordinary kinds, but the control parameter's own value for kinds with multiple
    // states, where it is invalid while nothing is bound.
    QVariant componentState() const { return m_componentState; }
    double clearScale() const { return m_clearScale; }
    void setClearScale(double clearScale);
    // Top-left corner of the unrotated box in sheet coordinates; rotation turns the drawing about
    // localCenter() and leaves this value alone.
    QPoint location() const { return m_location; }
    void setLocation(QPoint location);
    QString currentVariant() const { return m_currentVariant; }
    void setCurrentVariant(const QString &variant);
    Angles::Angle rotation() const { return m_rotation; }
    void setRotation(Angles::Angle rotation);
    double threshold() const { return m_threshold; }
    void setThreshold(double threshold);
    bool invertControl() const { return m_invertControl; }
    void setInvertControl(bool invertControl);
    QString className() const;
    const QList<bool> &activeArea() const { return m_activeArea; }
    SymbolLabel *label() const { return m_label; }
    ComponentSettings *component() const { return m_component; }
    // Accepts null to detach the component. The component passed before is not deleted here.
    void setComponent(ComponentSettings *component);
    QString componentName() const { return m_componentName; }
    void setComponentName(const QString &name);
    QStringList variants() const;
    // Scaled by clearScale and truncated. Rotation is not considered, so a quarter turn does not
    // swap width and height.
    int width() const;
    int height() const;
    QSize dimensions() const { return QSize(width(), height()); }
    bool needsControlParameter() const;
    bool flowSource() const;
    bool enableOnPreview() const;
    void setEnableOnPreview(bool on);
    bool includeInNestedSheet() const;
    void setIncludeInNestedSheet(bool on);
    bool multipleStates() const;
    bool textBox() const;
    bool sheet() const;
    // The component's point list; empty while the symbol has none.
    zel::ZelList *symbolPoints();

    QMargins hitMargins() const { return m_hitMargins; }

    // An index outside the component's area count is ignored with a debug message.
    void setActiveArea(int index, bool active);
    // Both area lists to the component's count, every entry off (a kind whose count changes).
    void resetAreas();
    void recordLocation(LocationRecord &record) override;
    Q_INVOKABLE void setLocationSnapped(QPoint location);
    QPoint center() const;
    // Takes sheet coordinates and tests them against the rotated box widened by the hit margins.
    Q_INVOKABLE bool isNear(QPoint point) const;
    // Relative to the top-left corner and rounded, whereas center() adds half of the truncated
    // width: for 25 at scale 0.5 the two lie 7 and 6 from the left edge.
    QPoint localCenter() const;
    void updateSymbolPointOffsets();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;
    // For a symbol just read from `json`, once nothing more of that reading will resolve: the
    // names of the parameters it referred to that did not resolve (control parameter first,
    // then the additional ones in order). Their empty rows leave the additional parameters, so
    // that nothing shows a row bound to nothing.
    QStringList dropUnresolvedParameters(const QJsonObject &json);

public slots:
    // Emits componentStateChanged only when the computed state differs, so it can be called on
    // each poll.
    void updateComponentState();
    void dimensionsChangedHandler();
    void startFlow() override;
    // Opens a flow pass and must run once before areas are lit, since a second call would
    // overwrite the saved lists with the cleared ones.
    void resetFlow() override;
    void finishFlow() override;
    void componentDestroyedHandler(zel::ZelObject *o);
    void propagateFlow(SymbolPoint *origin);

signals:
    void componentNameChanged();
    void componentChanged();
    void controlParameterChanged();
    void componentStateChanged();
    void clearScaleChanged();
    void locationChanged();
    void rotationChanged();
    void thresholdChanged();
    void invertControlChanged();
    void currentVariantChanged();
    void enableOnPreviewChanged();
    void includeInNestedSheetChanged();
    // Emitted by setLocation just before locationChanged, when the symbol and its points have
    // already moved.
    void lastLocationChanged();
    void updateVisual();
    void widthChanged();
    void heightChanged();
    void activeAreaChanged();

private slots:
    void controlParameterDestroyedHandler(QObject *o);

private:
    void connectSignals();
    void createComponent(const QString &className);
    ComponentSettings *createValve();
    QSize scaledSize() const;

    // Null until setComponent runs, and cleared by componentDestroyedHandler if the component dies
    // first. The destructor deletes whatever is still attached.
    ComponentSettings *m_component = nullptr;
    QString m_componentName;
    zel::Parameter *m_controlParameter = nullptr;
    zel::ZelList m_additionalParameters;
    // Starts invalid, so the first on/off result counts as a change and is announced, even when it
    // is off.
    QVariant m_componentState;
    // The destructor passes this initial value, and those of rotation, threshold and inversion, to
    // the setters as literals; a new default has to be changed there too, or deleting an untouched
    // symbol would record an edit.
    double m_clearScale = 1.0;
    QPoint m_location;
    QString m_currentVariant;
    Angles::Angle m_rotation = Angles::Angle_0;
    double m_threshold = 0.5;
    bool m_invertControl = false;
    QList<bool> m_activeArea;
    // The areas as they stood before the current flow pass; kept at the same length as
    // m_activeArea.
    QList<bool> m_previousActiveArea;
    // Widens the area isNear accepts, in unrotated symbol coordinates: a width of 40 is hit from x
    // = -10 to x = 49.
    QMargins m_hitMargins { 10, 10, 10, 10 };
    SymbolLabel *m_label = nullptr;
    QMetaObject::Connection m_startFlowConnection;
};
