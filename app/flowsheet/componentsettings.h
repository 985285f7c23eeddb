#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/angles.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Symbol;
class SymbolPoint;

Q_MOC_INCLUDE("app/flowsheet/symbol.h")

// What a placed symbol is: the kind's display name, size, connection points, number of lit
// areas, behaviour flags and variants, and the rule by which flow entering through one point
// leaves through others. Everything that belongs to one placement lives in the symbol; the
// component changes after construction only through fromJson and the symbol's flag writers.
// Child of its symbol, which must be its QObject parent; GUI thread only.
class APP_FLOWSHEET_EXPORT ComponentSettings : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum Flag : quint32 {
        NeedsControlParameter = 1,
        FlowSource = 2,
        EnableOnPreview = 4,
        MultipleStates = 8,
        TextBox = 16,
        SheetFlag = 32,
        IncludeInNestedSheet = 64,
    };

    ComponentSettings(QObject *parent, zel::ZelHistory *history);
    ~ComponentSettings() override;

    QString componentName() const { return m_componentName; }
    QStringList variants() const { return m_variants; }
    QSize dimensions() const { return m_dimensions; }
    int areaCount() const { return m_areaCount; }
    zel::ZelList *symbolPoints() { return &m_symbolPoints; }
    quint32 flags() const { return m_flags; }

    bool needsControlParameter() const { return m_flags & NeedsControlParameter; }
    bool flowSource() const { return m_flags & FlowSource; }
    bool enableOnPreview() const { return m_flags & EnableOnPreview; }
    bool multipleStates() const { return m_flags & MultipleStates; }
    bool textBox() const { return m_flags & TextBox; }
    bool sheet() const { return m_flags & SheetFlag; }
    bool includeInNestedSheet() const { return m_flags & IncludeInNestedSheet; }
    // Written by the symbol (with its own undo records) and by fromJson; never recorded here.
    void setEnableOnPreview(bool on) { setFlag(EnableOnPreview, on); }
    void setIncludeInNestedSheet(bool on) { setFlag(IncludeInNestedSheet, on); }

    // The symbol point's index in symbolPoints, -1 for null or a point of another component.
    int pointIndex(QObject *point) const;
    SymbolPoint *point(int index) const;

    // The rule of flow: origin is the point of this component through which flow arrived, or
    // null when the symbol itself starts flow.
    virtual void calculatePropagationPoints(QObject *origin, Symbol *symbol) = 0;
    // Called by the symbol before it writes its point list, so that a kind whose points come
    // and go can put them in a stable order first. Nothing by default.
    virtual void prepareSymbolPointsForWrite() { }
    // Called by the symbol while it is read, with the stored "@id" of every point in order:
    // gives each existing point its id. A kind whose points are made later keeps the rest.
    virtual void registerPointIds(const QList<int> &ids, zel::JsonContext *context);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void dimensionsChanged();

protected:
    void setComponentName(const QString &name) { m_componentName = name; }
    void setVariants(const QStringList &variants) { m_variants = variants; }
    // Emits dimensionsChanged only when the size differs.
    void setDimensions(QSize dimensions);
    // For a kind that announces the change itself, after moving its points.
    void setDimensionsQuietly(QSize dimensions) { m_dimensions = dimensions; }
    void setAreaCount(int count) { m_areaCount = count; }
    void setNeedsControlParameter(bool on) { setFlag(NeedsControlParameter, on); }
    void setFlowSource(bool on) { setFlag(FlowSource, on); }
    void setMultipleStates(bool on) { setFlag(MultipleStates, on); }
    void setTextBox(bool on) { setFlag(TextBox, on); }
    void setSheet(bool on) { setFlag(SheetFlag, on); }
    void setFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~quint32(flag)); }

    struct PointSpec
    {
        QPoint offset;
        Angles::Angle direction;
    };
    // Creates the points in table order and puts them into the list in one step.
    void createPoints(const QList<PointSpec> &points);
    Symbol *symbol() const;

    // Shared pieces of the rules.
    void passTo(int index);
    void passToAllExcept(int from, int to, QObject *origin);
    void passToAllExcept(QObject *origin) { passToAllExcept(0, m_symbolPoints.size() - 1, origin); }

private:
    QString m_componentName;
    QStringList m_variants;
    QSize m_dimensions;
    int m_areaCount = 0;
    zel::ZelList m_symbolPoints;
    quint32 m_flags = EnableOnPreview;
};

class APP_FLOWSHEET_EXPORT Barrel : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Barrel(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT CheckValve : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE CheckValve(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

// The flowsheet's filter symbol; unrelated to the value filters of the parameters.
class APP_FLOWSHEET_EXPORT Filter : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Filter(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT HeatExchanger : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE HeatExchanger(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT HeatTubeExchanger : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE HeatTubeExchanger(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT Membrane : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Membrane(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT Mixer : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Mixer(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
    // The outlet (3 or 4) that the inlet (0, 1 or 2) leads to in the state.
    static int outletFor(int inlet, int state);
};

class APP_FLOWSHEET_EXPORT Pump : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Pump(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT Sensor : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString sensorType READ sensorType WRITE setSensorType NOTIFY sensorTypeChanged)
public:
    Q_INVOKABLE Sensor(QObject *parent, zel::ZelHistory *history);
    ~Sensor() override;
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;

    QString sensorType() const { return m_sensorType; }
    void setSensorType(const QString &sensorType);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void sensorTypeChanged();

private:
    QString m_sensorType;
};

class APP_FLOWSHEET_EXPORT Sink : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Sink(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;

signals:
    void activated(Symbol *sink);
};

class APP_FLOWSHEET_EXPORT Source : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Source(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;

public slots:
    // Flow carried into the page from a sub-sheet symbol: passes regardless of the state, but
    // only for this component's own symbol.
    void sheetPropagation(Symbol *source);
};

class APP_FLOWSHEET_EXPORT TextBox : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE TextBox(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT ThreeWayValve : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE ThreeWayValve(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT Valve : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Valve(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT Vessel : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE Vessel(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};

class APP_FLOWSHEET_EXPORT VesselJacketed : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    Q_INVOKABLE VesselJacketed(QObject *parent, zel::ZelHistory *history);
    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
};
