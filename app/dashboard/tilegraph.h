#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/tables/reportobject.h"
#include "zel/serialize/namedobject.h"

#include <QList>
#include <QPointer>
#include <QRectF>

namespace zel {
class HistoryManager;
class NameRegistry;
class Parameter;
class ScriptEngine;
class SParameter;
class ZelList;
} // namespace zel

class TileGraphSyncer;

Q_MOC_INCLUDE("zel/core/param/context.h")
Q_MOC_INCLUDE("zel/core/param/parameter.h")
Q_MOC_INCLUDE("zel/history/historymanager.h")
Q_MOC_INCLUDE("zel/serialize/nameregistry.h")
Q_MOC_INCLUDE("zel/serialize/zellist.h")

// A trend graph: the recorded histories of a list of parameters against time, or against one
// of them (`xAxisData`, an X-Y plot whose samples pair up by time stamp). The model holds the
// settings and references only; the samples are the parameters' history components, and the
// view writes the visible window back while the user pans and zooms.
//
// The six window properties (the X and Y ranges, the time window) are rewritten every frame and
// never recorded; every other write records undo. Doubles never hold NaN or infinity. Without
// an X parameter the X range is the time window: each of a pair follows the other. A named
// graph is listed in the name registry under "TileGraph" ($graphs in scripts, report
// statements). Graphs of one parent (a dashboard's tile list) share a TileGraphSyncer through
// the parent's dynamic property "syncer", which couples the windows of those with `syncPeriod`.
// GUI thread only.
class APP_DASHBOARD_EXPORT TileGraph : public Tile,
                                       public zel::NamedObject,
                                       public zel::Reportable,
                                       public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject zel::Reportable zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ZelList *parameters READ parameters CONSTANT)
    Q_PROPERTY(bool autoScroll READ autoScroll WRITE setAutoScroll NOTIFY autoScrollChanged)
    Q_PROPERTY(int autoScrollPeriod READ autoScrollPeriod WRITE setAutoScrollPeriod NOTIFY
                   autoScrollPeriodChanged)
    Q_PROPERTY(bool fitData READ fitData WRITE setFitData NOTIFY fitDataChanged)
    Q_PROPERTY(bool syncPeriod READ syncPeriod WRITE setSyncPeriod NOTIFY syncPeriodChanged)
    Q_PROPERTY(bool logarithmic READ logarithmic WRITE setLogarithmic NOTIFY logarithmicChanged)
    Q_PROPERTY(bool showTitlebarSettings READ showTitlebarSettings WRITE setShowTitlebarSettings
                   NOTIFY showTitlebarSettingsChanged)
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)
    Q_PROPERTY(double axisXmin READ axisXmin WRITE setAxisXmin NOTIFY axisXminChanged)
    Q_PROPERTY(double axisXmax READ axisXmax WRITE setAxisXmax NOTIFY axisXmaxChanged)
    Q_PROPERTY(double axisYmin READ axisYmin WRITE setAxisYmin NOTIFY axisYminChanged)
    Q_PROPERTY(double axisYmax READ axisYmax WRITE setAxisYmax NOTIFY axisYmaxChanged)
    Q_PROPERTY(zel::Parameter *xAxisData READ xAxisData WRITE setXAxisData NOTIFY
                   xAxisDataChanged)
    Q_PROPERTY(double timeMin READ timeMin WRITE setTimeMin NOTIFY timeMinChanged)
    Q_PROPERTY(double timeMax READ timeMax WRITE setTimeMax NOTIFY timeMaxChanged)
    Q_PROPERTY(double zoomFitYRangeMin READ zoomFitYRangeMin WRITE setZoomFitYRangeMin NOTIFY
                   zoomFitYRangeMinChanged)
    Q_PROPERTY(double zoomFitYRangeMax READ zoomFitYRangeMax WRITE setZoomFitYRangeMax NOTIFY
                   zoomFitYRangeMaxChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(double axisXminPad READ axisXminPad WRITE setAxisXminPad NOTIFY
                   axisXminPadChanged)
    Q_PROPERTY(double axisXmaxPad READ axisXmaxPad WRITE setAxisXmaxPad NOTIFY
                   axisXmaxPadChanged)
    Q_PROPERTY(double axisYminPad READ axisYminPad WRITE setAxisYminPad NOTIFY
                   axisYminPadChanged)
    Q_PROPERTY(double axisYmaxPad READ axisYmaxPad WRITE setAxisYmaxPad NOTIFY
                   axisYmaxPadChanged)
    Q_PROPERTY(double timeMinPad READ timeMinPad WRITE setTimeMinPad NOTIFY timeMinPadChanged)
    Q_PROPERTY(double timeMaxPad READ timeMaxPad WRITE setTimeMaxPad NOTIFY timeMaxPadChanged)
    Q_PROPERTY(bool drawPadding READ drawPadding WRITE setDrawPadding NOTIFY drawPaddingChanged)
    Q_PROPERTY(double axisXorigin READ axisXorigin WRITE setAxisXorigin NOTIFY
                   axisXoriginChanged)
    Q_PROPERTY(double axisYorigin READ axisYorigin WRITE setAxisYorigin NOTIFY
                   axisYoriginChanged)

public:
    static constexpr int DefaultAutoScrollPeriod = 60;
    static constexpr double DefaultZoomFitYRangeMax = 0.1;

    // `parent` is required: the syncer lives there.
    Q_INVOKABLE TileGraph(QObject *parent, zel::ZelHistory *history,
                          zel::NameRegistry *nameRegistry, zel::HistoryManager *historyManager);
    ~TileGraph() override;

    zel::ZelList *parameters() const { return m_parameters; }
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool autoScroll);
    int autoScrollPeriod() const { return m_autoScrollPeriod; }
    void setAutoScrollPeriod(int seconds);
    bool fitData() const { return m_fitData; }
    void setFitData(bool fitData);
    bool syncPeriod() const { return m_syncPeriod; }
    void setSyncPeriod(bool syncPeriod);
    bool logarithmic() const { return m_logarithmic; }
    void setLogarithmic(bool logarithmic);
    bool showTitlebarSettings() const { return m_showTitlebarSettings; }
    void setShowTitlebarSettings(bool show);
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &color);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &color);
    double axisXmin() const { return m_axisXmin; }
    void setAxisXmin(double value);
    double axisXmax() const { return m_axisXmax; }
    void setAxisXmax(double value);
    double axisYmin() const { return m_axisYmin; }
    void setAxisYmin(double value);
    double axisYmax() const { return m_axisYmax; }
    void setAxisYmax(double value);
    zel::Parameter *xAxisData() const { return m_xAxisData; }
    void setXAxisData(zel::Parameter *parameter);
    double timeMin() const { return m_timeMin; }
    void setTimeMin(double value);
    double timeMax() const { return m_timeMax; }
    void setTimeMax(double value);
    double zoomFitYRangeMin() const { return m_zoomFitYRangeMin; }
    void setZoomFitYRangeMin(double value);
    double zoomFitYRangeMax() const { return m_zoomFitYRangeMax; }
    void setZoomFitYRangeMax(double value);
    QString name() const override { return m_name; }
    void setName(const QString &name);
    // The name a graph titled `title` is given when it has none, so that programs can name it:
    // the trimmed title ("Graph" when blank), numbered from 2 while a graph of the registry
    // holds it.
    static QString freeName(const zel::NameRegistry *registry, const QString &title);
    // Names a graph without a name freeName(title); returns the name it has then.
    Q_INVOKABLE QString ensureName();
    double axisXminPad() const { return m_axisXminPad; }
    void setAxisXminPad(double value);
    double axisXmaxPad() const { return m_axisXmaxPad; }
    void setAxisXmaxPad(double value);
    double axisYminPad() const { return m_axisYminPad; }
    void setAxisYminPad(double value);
    double axisYmaxPad() const { return m_axisYmaxPad; }
    void setAxisYmaxPad(double value);
    double timeMinPad() const { return m_timeMinPad; }
    void setTimeMinPad(double value);
    double timeMaxPad() const { return m_timeMaxPad; }
    void setTimeMaxPad(double value);
    bool drawPadding() const { return m_drawPadding; }
    void setDrawPadding(bool drawPadding);
    double axisXorigin() const { return m_axisXorigin; }
    void setAxisXorigin(double value);
    double axisYorigin() const { return m_axisYorigin; }
    void setAxisYorigin(double value);

    bool hasTitlebar() const override { return true; }
    TileGraphSyncer *syncer() const;
    zel::HistoryManager *historyManager() const { return m_historyManager; }
    // The plotted parameters that are alive, in list order (empty entries left out).
    QList<zel::Parameter *> plottedParameters() const;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    std::shared_ptr<zel::ReportObject> createReportObject(const QVariantMap &options,
                                                          QJSEngine &engine) override;

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

    Q_INVOKABLE void add(zel::Parameter *param);
    Q_INVOKABLE bool contains(zel::Parameter *param) const;
    Q_INVOKABLE void remove(zel::Parameter *param);
    Q_INVOKABLE void clearHistory();
    // Whether the file was written, or read as a JSON object.
    Q_INVOKABLE bool exportJson(const QString &path);
    Q_INVOKABLE bool importJson(const QString &path);
    // left, right → X range, top, bottom → Y range; each edge by the rules of its write.
    Q_INVOKABLE void setAxisBounds(const QRectF &bounds);
    // The time base's now minus the now of the previous call, which it replaces: the views'
    // frame step, positive only for the first call in a pass of the event loop.
    Q_INVOKABLE double updateDeltaTime();

signals:
    void autoScrollChanged();
    void autoScrollPeriodChanged();
    void fitDataChanged();
    void syncPeriodChanged();
    void logarithmicChanged();
    void showTitlebarSettingsChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();
    void axisXminChanged();
    void axisXmaxChanged();
    void axisYminChanged();
    void axisYmaxChanged();
    void xAxisDataChanged();
    void timeMinChanged();
    void timeMaxChanged();
    void zoomFitYRangeMinChanged();
    void zoomFitYRangeMaxChanged();
    void nameChanged();
    void axisXminPadChanged();
    void axisXmaxPadChanged();
    void axisYminPadChanged();
    void axisYmaxPadChanged();
    void timeMinPadChanged();
    void timeMaxPadChanged();
    void drawPaddingChanged();
    void axisXoriginChanged();
    void axisYoriginChanged();

private slots:
    void updateFromSyncer(const TileGraph *source);
    void xAxisDataDestroyedHandler(QObject *o);

private:
    // The list the data files are written from and read into: the plotted entries (null for
    // those that are no parameter), then the X parameter.
    QList<zel::Parameter *> dataFileParameters() const;

    zel::ZelList *m_parameters = nullptr;
    // Guarded: a graph made after the syncer may outlive it among the parent's children.
    QPointer<TileGraphSyncer> m_syncer;
    zel::NameRegistry *const m_nameRegistry;
    zel::HistoryManager *const m_historyManager;
    zel::Parameter *m_xAxisData = nullptr;
    double m_lastDeltaTime = 0.0;
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
    QString m_name;
    double m_axisXmin = 0;
    double m_axisXmax = 100;
    double m_axisYmin = 0;
    double m_axisYmax = 100;
    double m_timeMin = 0;
    double m_timeMax = 100;
    double m_zoomFitYRangeMin = 0;
    double m_zoomFitYRangeMax = DefaultZoomFitYRangeMax;
    double m_axisXminPad = 0;
    double m_axisXmaxPad = 0;
    double m_axisYminPad = 0;
    double m_axisYmaxPad = 0;
    double m_timeMinPad = 0;
    double m_timeMaxPad = 0;
    double m_axisXorigin = 0;
    double m_axisYorigin = 0;
    int m_autoScrollPeriod = DefaultAutoScrollPeriod;
    bool m_autoScroll = true;
    bool m_fitData = true;
    bool m_syncPeriod = false;
    bool m_logarithmic = false;
    bool m_showTitlebarSettings = true;
    bool m_drawPadding = false;
};

// Relays to every coupled graph of one parent which graph changed its time window or live
// settings; each graph then copies what it needs. Owned by that parent, found in its dynamic
// property "syncer". GUI thread only.
class APP_DASHBOARD_EXPORT TileGraphSyncer : public QObject
{
    Q_OBJECT

public:
    explicit TileGraphSyncer(QObject *parent);
    ~TileGraphSyncer() override;

public slots:
    // Connected only to graphs' signals: re-emits dataChanged with the sending graph.
    void updateFromGraph();

signals:
    void dataChanged(const TileGraph *source);
};

// A graph as a report item: a snapshot of the graph's settings overridden by the statement's
// options, rendered as a picture placeholder (with the title as a caption) and the plotted
// samples of the window as structured data. The samples are read when the report draws; a
// graph or parameter deleted in between is left out. Held by shared pointer only.
struct APP_DASHBOARD_EXPORT GraphReportObject : public zel::ReportObject
{
    GraphReportObject(TileGraph *graph, const QVariantMap &options);
    ~GraphReportObject() override;

    zel::ReportFragment render() override;
    // The placeholder's action: a graphic of the share of the text width and height.
    void insertGraphic(QTextCursor &cursor);
    void paint(const GraphicContext &context);
    // {"ydata": [...], "xdata": {...}} of the window; null when the graph is gone.
    QJsonValue data() const;

    QPointer<TileGraph> graph;
    double timeMax = 0;
    double timeMaxPad = 0;
    double timeMin = 0;
    double timeMinPad = 0;
    double xmax = 0;
    double xmaxPad = 0;
    double xmin = 0;
    double xminPad = 0;
    double ymax = 0;
    double ymaxPad = 0;
    double ymin = 0;
    double yminPad = 0;
    double zoomFitYRangeMin = 0;
    double zoomFitYRangeMax = 0;
    double xorigin = 0;
    double yorigin = 0;
    bool autoScroll = false;
    int autoScrollPeriod = 0;
    bool logarithmic = false;
    bool fitData = false;
    bool drawPadding = false;
    QString title;
    QList<QPointer<zel::Parameter>> parameters;
    QPointer<zel::Parameter> xAxisData;
    double width = 100;
    double aspect_ratio = 200.0 / 3.0;
    QString structured_section_name;
    bool overrideXAxisWithLogDomain = false;
};

// A graph as scripts hold it ($graphs.name): reads and writes of the window, pads, origins, live
// settings and tile geometry go to the graph; reads inside a binding are reported with the
// graph's (or the tile's) notify signal so that the binding hears the change. Once the graph is
// gone, reads give 0, false or "" and report nothing, writes and methods do nothing.
class APP_DASHBOARD_EXPORT SGraph
{
    Q_GADGET
    Q_PROPERTY(double axisXmin READ axisXmin WRITE setAxisXmin)
    Q_PROPERTY(double axisXmax READ axisXmax WRITE setAxisXmax)
    Q_PROPERTY(double axisYmin READ axisYmin WRITE setAxisYmin)
    Q_PROPERTY(double axisYmax READ axisYmax WRITE setAxisYmax)
    Q_PROPERTY(double axisXorigin READ axisXorigin WRITE setAxisXorigin)
    Q_PROPERTY(double axisYorigin READ axisYorigin WRITE setAxisYorigin)
    Q_PROPERTY(double axisXminPad READ axisXminPad WRITE setAxisXminPad)
    Q_PROPERTY(double axisXmaxPad READ axisXmaxPad WRITE setAxisXmaxPad)
    Q_PROPERTY(double axisYminPad READ axisYminPad WRITE setAxisYminPad)
    Q_PROPERTY(double axisYmaxPad READ axisYmaxPad WRITE setAxisYmaxPad)
    Q_PROPERTY(double timeMin READ timeMin WRITE setTimeMin)
    Q_PROPERTY(double timeMax READ timeMax WRITE setTimeMax)
    Q_PROPERTY(double timeMinPad READ timeMinPad WRITE setTimeMinPad)
    Q_PROPERTY(double timeMaxPad READ timeMaxPad WRITE setTimeMaxPad)
    Q_PROPERTY(double zoomFitYRangeMin READ zoomFitYRangeMin WRITE setZoomFitYRangeMin)
    Q_PROPERTY(double zoomFitYRangeMax READ zoomFitYRangeMax WRITE setZoomFitYRangeMax)
    Q_PROPERTY(int autoScrollPeriod READ autoScrollPeriod WRITE setAutoScrollPeriod)
    Q_PROPERTY(bool autoScroll READ autoScroll WRITE setAutoScroll)
    Q_PROPERTY(bool fitData READ fitData WRITE setFitData)
    Q_PROPERTY(bool showTitlebarSettings READ showTitlebarSettings WRITE setShowTitlebarSettings)
    Q_PROPERTY(bool logarithmic READ logarithmic WRITE setLogarithmic)
    Q_PROPERTY(int width READ width WRITE setWidth)
    Q_PROPERTY(int height READ height WRITE setHeight)
    Q_PROPERTY(int x READ x WRITE setX)
    Q_PROPERTY(int y READ y WRITE setY)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool titlebarVisible READ titlebarVisible WRITE setTitlebarVisible)

public:
    SGraph() = default;
    SGraph(TileGraph *graph, zel::ScriptEngine *engine);

    TileGraph *graph() const { return m_graph.data(); }

    double axisXmin() const;
    void setAxisXmin(double value) const;
    double axisXmax() const;
    void setAxisXmax(double value) const;
    double axisYmin() const;
    void setAxisYmin(double value) const;
    double axisYmax() const;
    void setAxisYmax(double value) const;
    double axisXorigin() const;
    void setAxisXorigin(double value) const;
    double axisYorigin() const;
    void setAxisYorigin(double value) const;
    double axisXminPad() const;
    void setAxisXminPad(double value) const;
    double axisXmaxPad() const;
    void setAxisXmaxPad(double value) const;
    double axisYminPad() const;
    void setAxisYminPad(double value) const;
    double axisYmaxPad() const;
    void setAxisYmaxPad(double value) const;
    double timeMin() const;
    void setTimeMin(double value) const;
    double timeMax() const;
    void setTimeMax(double value) const;
    double timeMinPad() const;
    void setTimeMinPad(double value) const;
    double timeMaxPad() const;
    void setTimeMaxPad(double value) const;
    double zoomFitYRangeMin() const;
    void setZoomFitYRangeMin(double value) const;
    double zoomFitYRangeMax() const;
    void setZoomFitYRangeMax(double value) const;
    int autoScrollPeriod() const;
    void setAutoScrollPeriod(int value) const;
    bool autoScroll() const;
    void setAutoScroll(bool value) const;
    bool fitData() const;
    void setFitData(bool value) const;
    bool showTitlebarSettings() const;
    void setShowTitlebarSettings(bool value) const;
    bool logarithmic() const;
    void setLogarithmic(bool value) const;
    int width() const;
    void setWidth(int value) const;
    int height() const;
    void setHeight(int value) const;
    int x() const;
    void setX(int value) const;
    int y() const;
    void setY(int value) const;
    QString title() const;
    void setTitle(const QString &value) const;
    bool titlebarVisible() const;
    void setTitlebarVisible(bool value) const;

    Q_INVOKABLE void add(const zel::SParameter &param) const;
    Q_INVOKABLE void remove(const zel::SParameter &param) const;
    Q_INVOKABLE void clearHistory() const;

private:
    QPointer<TileGraph> m_graph;
    QPointer<zel::ScriptEngine> m_engine;
};

Q_DECLARE_METATYPE(SGraph)
