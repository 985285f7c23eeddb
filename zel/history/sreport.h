#pragma once

#include "zel_history_export.h"

#include "zel/history/sreportobject.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class Report;
class ScriptEngine;

// The script global "Report": turns script values into report objects and dresses them in
// HTML elements. Keeps no state; every call returns a new SReportObject. One per script engine,
// a QObject child of it, made by the report's script-engine extension; expressions evaluated
// on its behalf run in that engine. GUI thread only.
class ZEL_HISTORY_EXPORT SReport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Installed into script engines as \"Report\"")

public:
    SReport(ScriptEngine *engine, Report *report);
    ~SReport() override;

    Report *report() const { return m_report; }

    Q_INVOKABLE zel::SReportObject reportObject(const QVariant &var);
    Q_INVOKABLE zel::SReportObject span(const QVariant &var, const QString &cssStyle);
    Q_INVOKABLE zel::SReportObject span(const QVariant &var);
    Q_INVOKABLE zel::SReportObject div(const QVariant &var, const QString &cssStyle);
    Q_INVOKABLE zel::SReportObject div(const QVariant &var);
    // `htmlElement`, `cssClass` and `cssStyle` are the caller's markup; the class and style
    // values have their quotes and ampersands escaped so that they stay one attribute each.
    Q_INVOKABLE zel::SReportObject wrap(const QVariant &var, const QString &htmlElement,
                                        const QString &cssClass, const QString &cssStyle);
    Q_INVOKABLE zel::SReportObject html(const QString &html);
    Q_INVOKABLE zel::SReportObject json(const QJsonValue &json);
    Q_INVOKABLE zel::SReportObject custom(const QString &html, const QJsonValue &json);

private:
    QJSEngine *const m_engine;
    QPointer<Report> m_report;
};

} // namespace zel
