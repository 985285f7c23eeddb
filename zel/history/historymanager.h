#pragma once

#include "zel/history/report.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class Context;

// The project's history settings and the one report: where logs and reports go (loggingPath),
// the interval programs log with by default and the report's layout. Kept in the project entry
// "historymanager.json" as {"defaultLogInterval", "loggingPath", "styleSheet"}; clear() returns
// to a new project's settings. CSV logging and the "History" script object join it later.
// QML singleton "HistoryManager" of zel.history; needs the Context. GUI thread only.
class HistoryManager : public QObject, public JsonSerializable
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(double defaultLogInterval READ defaultLogInterval WRITE setDefaultLogInterval
                   NOTIFY defaultLogIntervalChanged)
    Q_PROPERTY(QString loggingPath READ loggingPath WRITE setLoggingPath NOTIFY loggingPathChanged)
    Q_PROPERTY(zel::Report *report READ report CONSTANT)

public:
    HistoryManager(QObject *parent, Context *context);
    ~HistoryManager() override;

    static HistoryManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The style sheet of a new project's report.
    static QString defaultStyleSheet();

    Context *context() const { return m_context; }
    double defaultLogInterval() const { return m_defaultLogInterval; }
    void setDefaultLogInterval(double seconds);
    QString loggingPath() const { return m_loggingPath; }
    // A folder that does not exist stays the setting, with a warning; it is made when a log or
    // report is written into it.
    void setLoggingPath(const QString &path);
    Report *report() { return &m_report; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // Drops the recorded history of every parameter; log files stay.
    Q_INVOKABLE void clearAllData();
    // Back to a new project's settings; a running log and recorded data are not touched.
    Q_INVOKABLE void clear();

signals:
    void loggingPathChanged();
    void defaultLogIntervalChanged();

private:
    Context *m_context;
    QString m_loggingPath;
    double m_defaultLogInterval = 1.0;
    Report m_report;
};

} // namespace zel
