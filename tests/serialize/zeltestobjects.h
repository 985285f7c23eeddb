#pragma once

// Small tracked classes shared by the undo tests: a node with recorded properties of several
// kinds, a JSON-serialisable settings object for tombstones, and a document that owns its
// history, factory registry and an owning list of nodes, the way real documents do.

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"
#include "zel/serialize/zelobject.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

class TestSettings : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    Q_INVOKABLE explicit TestSettings(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged();
    }

    QJsonValue toJson(zel::JsonContext *) override
    {
        return QJsonObject { { QStringLiteral("text"), m_text } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override
    {
        setText(json.toObject().value(QStringLiteral("text")).toString());
    }

signals:
    void textChanged();

private:
    QString m_text;
};

// Every recorded setter follows the house pattern: equal value → nothing; record; store; notify.
// The destructor puts the properties back to their defaults through the setters, so that undoing
// a deletion restores them from the records.
class TestNode : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(TestNode *peer READ peer WRITE setPeer NOTIFY peerChanged)
    Q_PROPERTY(QObject *external READ external WRITE setExternal NOTIFY externalChanged)
    Q_PROPERTY(TestSettings *settings READ settings CONSTANT)

public:
    Q_INVOKABLE TestNode(QObject *parent, zel::ZelHistory *history)
        : zel::ZelObject(parent, history)
        , m_settings(new TestSettings(this))
    {
    }
    ~TestNode() override
    {
        setCount(0);
        setLabel(QString());
        setColor(QColor(Qt::black));
    }

    int count() const { return m_count; }
    void setCount(int count)
    {
        if (count == m_count)
            return;
        recordChange<TestNode, "count">(m_count, count);
        m_count = count;
        emit countChanged();
    }

    QString label() const { return m_label; }
    void setLabel(const QString &label)
    {
        if (label == m_label)
            return;
        recordChange<TestNode, "label">(m_label, label);
        m_label = label;
        emit labelChanged();
    }

    QColor color() const { return m_color; }
    void setColor(const QColor &color)
    {
        if (color == m_color)
            return;
        recordChange<TestNode, "color">(m_color, color);
        m_color = color;
        emit colorChanged();
    }

    double ratio() const { return m_ratio; }
    void setRatio(double ratio)
    {
        if (ratio == m_ratio)
            return;
        recordChange<TestNode, "ratio">(m_ratio, ratio);
        m_ratio = ratio;
        emit ratioChanged();
    }

    TestNode *peer() const { return m_peer; }
    void setPeer(TestNode *peer)
    {
        if (peer == m_peer)
            return;
        recordRefChange(propertyIndex<TestNode, "peer">(), m_peer, peer);
        m_peer = peer;
        emit peerChanged();
    }

    QObject *external() const { return m_external; }
    void setExternal(QObject *external)
    {
        if (external == m_external)
            return;
        recordExtRefChange(propertyIndex<TestNode, "external">(), m_external, external);
        m_external = external;
        emit externalChanged();
    }

    TestSettings *settings() const { return m_settings; }
    void recordSettingsTombstone()
    {
        recordJsonTombstone(propertyIndex<TestNode, "settings">(), m_settings);
    }

    // A change made now without recording, to show what scrolling suppresses.
    using zel::ZelObject::setRecordingEnabled;

    int completedRuns = 0;
    void completed() override { ++completedRuns; }

    QJsonValue toJson(zel::JsonContext *) override
    {
        return QJsonObject { { QStringLiteral("count"), m_count },
                             { QStringLiteral("label"), m_label },
                             { QStringLiteral("color"), m_color.name() },
                             { QStringLiteral("id"), objectId() } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override
    {
        const QJsonObject object = json.toObject();
        setCount(object.value(QStringLiteral("count")).toInt(m_count));
        setLabel(object.value(QStringLiteral("label")).toString(m_label));
        setColor(QColor(object.value(QStringLiteral("color")).toString(m_color.name())));
    }

signals:
    void countChanged();
    void labelChanged();
    void colorChanged();
    void ratioChanged();
    void peerChanged();
    void externalChanged();

private:
    int m_count = 0;
    QString m_label;
    QColor m_color = QColor(Qt::black);
    double m_ratio = 0.0;
    // Guarded: a replayed history may delete a peer that another node still names.
    QPointer<TestNode> m_peer;
    QPointer<QObject> m_external;
    TestSettings *m_settings;
};

// A document the way flowsheet pages and dashboards are built: it owns its history and factory
// registry, attaches itself to the history, and keeps its tracked nodes in an owning list.
class TestDocument : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(zel::ZelHistory *history READ history CONSTANT)
    Q_PROPERTY(zel::ZelList *nodes READ nodes CONSTANT)

public:
    explicit TestDocument(QObject *parent = nullptr)
        : zel::ZelObject(parent, nullptr)
    {
        m_history.setFactoryRegistry(&m_registry);
        m_registry.registerDefaultFactory<zel::ZelObject, zel::ZelHistory *>(&m_history);
        setObjectHistory(&m_history);
        m_nodes = new zel::ZelList(this, &m_history);
        m_nodes->setObjectOwnership(true);
        m_nodes->setTypeHint(QStringLiteral("TestNode"));
    }
    ~TestDocument() override
    {
        // Tracked objects go before the history they point to.
        delete m_nodes;
        setObjectHistory(nullptr);
    }

    zel::ZelHistory *history() { return &m_history; }
    zel::ObjectFactoryRegistry *registry() { return &m_registry; }
    zel::ZelList *nodes() const { return m_nodes; }

    // An edit that creates a node: one undo step.
    Q_INVOKABLE TestNode *addNode(int index)
    {
        zel::ZelHistory::ClusterGuard guard(&m_history);
        auto *node = new TestNode(m_nodes, &m_history);
        node->recordObjectCreated();
        m_nodes->insert(index, node);
        return node;
    }
    // An edit that deletes a node (the owning list deletes it): one undo step.
    Q_INVOKABLE void removeNode(int index)
    {
        zel::ZelHistory::ClusterGuard guard(&m_history);
        m_nodes->remove(index);
    }

    Q_INVOKABLE int recordCount() const { return int(m_history.records().size()); }
    Q_INVOKABLE int clusterNesting() const { return m_history.clusterNesting(); }

    Q_INVOKABLE QString documentJson()
    {
        zel::JsonContext context(&m_registry);
        return QString::fromUtf8(
            QJsonDocument(context.toJson(this).toObject()).toJson(QJsonDocument::Compact));
    }

    QJsonValue toJson(zel::JsonContext *context) override
    {
        return QJsonObject { { QStringLiteral("nodes"), m_nodes->toJson(context) } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        zel::ZelHistory::ClusterGuard guard(&m_history);
        m_nodes->fromJson(json.toObject().value(QStringLiteral("nodes")), context);
    }

private:
    zel::ZelHistory m_history;
    zel::ObjectFactoryRegistry m_registry;
    zel::ZelList *m_nodes = nullptr;
};

// The serialised names of the fixtures, registered before main like the system's own.
inline const zel::JsonTypeRegistration<TestNode> s_testNodeType(QStringLiteral("TestNode"));
inline const zel::JsonTypeRegistration<TestDocument>
    s_testDocumentType(QStringLiteral("TestDocument"));
inline const zel::JsonTypeRegistration<TestSettings>
    s_testSettingsType(QStringLiteral("TestSettings"));
