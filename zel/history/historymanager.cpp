#include "zel/history/historymanager.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QQmlEngine>

void qml_register_types_zel_core();

namespace zel {

HistoryManager::HistoryManager(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
    , m_loggingPath(File::documentsPath())
{
    Q_ASSERT_X(m_context, "HistoryManager", "m_context");
}

HistoryManager::~HistoryManager() = default;

HistoryManager *HistoryManager::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack::importModule(engine, "zel.core", "Context", &qml_register_types_zel_core);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *context = stack->instance<Context>("zel.core", "Context");
    auto *manager = new HistoryManager(nullptr, context);
    stack->push(manager);
    return manager;
}

QString HistoryManager::defaultStyleSheet()
{
    return QStringLiteral("th {\n  font-style: italic;\n  font-weight: normal;\n"
                          "  border-bottom: 1px solid black\n}");
}

void HistoryManager::setDefaultLogInterval(double seconds)
{
    if (m_defaultLogInterval == seconds)
        return;
    m_defaultLogInterval = seconds;
    emit defaultLogIntervalChanged();
}

void HistoryManager::setLoggingPath(const QString &path)
{
    if (m_loggingPath == path)
        return;
    m_loggingPath = path;
    if (!QFileInfo(path).isDir())
        qWarning() << "Logging path" << QDir::toNativeSeparators(path).toUtf8().constData()
                   << "doesn't exist.";
    emit loggingPathChanged();
}

QJsonValue HistoryManager::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    json[QStringLiteral("defaultLogInterval")] = m_defaultLogInterval;
    json[QStringLiteral("loggingPath")] = m_loggingPath;
    json[QStringLiteral("styleSheet")] = m_report.layout()->styleSheet();
    return json;
}

void HistoryManager::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QJsonObject object = json.toObject();
    setDefaultLogInterval(
        object.value(QStringLiteral("defaultLogInterval")).toDouble(m_defaultLogInterval));
    setLoggingPath(object.value(QStringLiteral("loggingPath")).toString(m_loggingPath));
    ReportLayout *layout = m_report.layout();
    layout->setStyleSheet(
        object.value(QStringLiteral("styleSheet")).toString(layout->styleSheet()));
}

void HistoryManager::clearAllData()
{
    // Only parameters whose history was ever asked for have one; none is created here. The
    // component records nothing yet, so finding them is all there is to do so far.
    m_context->parameterHandles().forEach([](quint32, QObject *object) {
        if (auto *parameter = qobject_cast<Parameter *>(object))
            parameter->getComponent(Parameter::CID_History);
    });
}

void HistoryManager::clear()
{
    setDefaultLogInterval(1.0);
    setLoggingPath(File::documentsPath());
    m_report.layout()->setStyleSheet(defaultStyleSheet());
}

} // namespace zel
