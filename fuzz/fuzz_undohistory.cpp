// libFuzzer program for the undo history reader: each input is read as the history of a fresh
// document, replayed forward, back and forward again, and the document is closed. Seeds:
// tests/data/malformed/undohistory/.
//
// The document and node classes mirror the undo tests' fixtures (tests/serialize/
// zeltestobjects.h) and answer to the same names, "TestDocument" and "TestNode", so that the
// corpus shared with tst_zelhistory names them here too.

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QColor>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cstdint>
#include <cstdlib>

namespace {

class FuzzSettings : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(QString text MEMBER m_text)

public:
    Q_INVOKABLE explicit FuzzSettings(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    QJsonValue toJson(zel::JsonContext *) override
    {
        return QJsonObject { { QStringLiteral("text"), m_text } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override
    {
        m_text = json.toObject().value(QStringLiteral("text")).toString();
    }

private:
    QString m_text;
};

// Recorded properties of every record kind, in the order of the test fixture's node, so that
// property indices in the seeds land on properties of the same kind.
class FuzzNode : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(int count READ count WRITE setCount)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio)
    Q_PROPERTY(FuzzNode *peer READ peer WRITE setPeer)
    Q_PROPERTY(QObject *external READ external WRITE setExternal)
    Q_PROPERTY(FuzzSettings *settings READ settings CONSTANT)

public:
    Q_INVOKABLE FuzzNode(QObject *parent, zel::ZelHistory *history)
        : zel::ZelObject(parent, history)
        , m_settings(new FuzzSettings(this))
    {
    }
    ~FuzzNode() override
    {
        setCount(0);
        setLabel(QString());
    }

    int count() const { return m_count; }
    void setCount(int count)
    {
        if (count == m_count)
            return;
        recordChange<FuzzNode, "count">(m_count, count);
        m_count = count;
    }
    QString label() const { return m_label; }
    void setLabel(const QString &label)
    {
        if (label == m_label)
            return;
        recordChange<FuzzNode, "label">(m_label, label);
        m_label = label;
    }
    QColor color() const { return m_color; }
    void setColor(const QColor &color)
    {
        if (color == m_color)
            return;
        recordChange<FuzzNode, "color">(m_color, color);
        m_color = color;
    }
    double ratio() const { return m_ratio; }
    void setRatio(double ratio)
    {
        if (ratio == m_ratio)
            return;
        recordChange<FuzzNode, "ratio">(m_ratio, ratio);
        m_ratio = ratio;
    }
    FuzzNode *peer() const { return m_peer; }
    void setPeer(FuzzNode *peer)
    {
        if (peer == m_peer)
            return;
        recordRefChange(propertyIndex<FuzzNode, "peer">(), m_peer, peer);
        m_peer = peer;
    }
    QObject *external() const { return m_external; }
    void setExternal(QObject *external)
    {
        if (external == m_external)
            return;
        recordExtRefChange(propertyIndex<FuzzNode, "external">(), m_external, external);
        m_external = external;
    }
    FuzzSettings *settings() const { return m_settings; }

    QJsonValue toJson(zel::JsonContext *) override
    {
        return QJsonObject { { QStringLiteral("count"), m_count },
                             { QStringLiteral("label"), m_label } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override
    {
        const QJsonObject object = json.toObject();
        setCount(object.value(QStringLiteral("count")).toInt(m_count));
        setLabel(object.value(QStringLiteral("label")).toString(m_label));
    }

private:
    int m_count = 0;
    QString m_label;
    QColor m_color = QColor(Qt::black);
    double m_ratio = 0.0;
    QPointer<FuzzNode> m_peer;
    QPointer<QObject> m_external;
    FuzzSettings *m_settings;
};

// Built like the system's documents: it owns its history and factory registry, attaches
// itself first (id 1) and keeps its nodes in an owning list (id 2).
class FuzzDocument : public zel::ZelObject
{
    Q_OBJECT
    Q_PROPERTY(zel::ZelList *nodes READ nodes CONSTANT)

public:
    FuzzDocument()
        : zel::ZelObject(nullptr, nullptr)
    {
        m_history.setFactoryRegistry(&m_registry);
        m_registry.registerDefaultFactory<zel::ZelObject, zel::ZelHistory *>(&m_history);
        setObjectHistory(&m_history);
        m_nodes = new zel::ZelList(this, &m_history);
        m_nodes->setObjectOwnership(true);
        m_nodes->setTypeHint(QStringLiteral("TestNode"));
    }
    ~FuzzDocument() override
    {
        delete m_nodes;
        setObjectHistory(nullptr);
    }

    zel::ZelHistory *history() { return &m_history; }
    zel::ZelList *nodes() const { return m_nodes; }

private:
    zel::ZelHistory m_history;
    zel::ObjectFactoryRegistry m_registry;
    zel::ZelList *m_nodes = nullptr;
};

const zel::JsonTypeRegistration<FuzzNode> s_nodeType(QStringLiteral("TestNode"));
const zel::JsonTypeRegistration<FuzzSettings> s_settingsType(QStringLiteral("TestSettings"));

// Messages are dropped (they cost most of the time), except those that mean a broken
// invariant: a fatal message, and a tracked object left behind by its history, which only a
// debug build turns into an assertion.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg || message.contains(QLatin1String("outlives its history")))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // The names the records use for the classes they re-create.
    qRegisterMetaType<FuzzNode *>("TestNode*");
    qRegisterMetaType<FuzzDocument *>("TestDocument*");
    qInstallMessageHandler(messageHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument json = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!json.isObject())
        return 0;

    FuzzDocument document;
    zel::ZelHistory &history = *document.history();
    history.fromJson(json.object());
    for (int pass = 0; pass < 3; ++pass) {
        if (pass % 2 == 0) {
            while (history.position() < history.records().size())
                history.forward();
        } else {
            while (history.position() > 0)
                history.rewind();
        }
    }
    if (history.lookup(1) != &document || history.lookup(2) != document.nodes())
        std::abort();
    return 0;
}

#include "fuzz_undohistory.moc"
