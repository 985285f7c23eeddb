#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QJSEngine>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>

namespace zel {

namespace {
constexpr char kStackProperty[] = "zel-singletons";
}

QmlSingletonStack::QmlSingletonStack(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
}

QmlSingletonStack::~QmlSingletonStack()
{
    // Last recorded first: a singleton is always recorded after the singletons it was built
    // from, so it goes before them.
    while (!m_stack.isEmpty())
        delete m_stack.takeLast();
}

QmlSingletonStack *QmlSingletonStack::get(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    if (auto *stack = engine->property(kStackProperty).value<QmlSingletonStack *>())
        return stack;
    auto *stack = new QmlSingletonStack(engine);
    engine->setProperty(kStackProperty, QVariant::fromValue(stack));
    return stack;
}

void QmlSingletonStack::push(QObject *object)
{
    if (!object || !m_engine || m_recorded.contains(object))
        return;
    m_recorded.insert(object);
    m_stack.append(object);
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
}

QObject *QmlSingletonStack::singletonObject(QAnyStringView uri, QAnyStringView typeName) const
{
    // Qt 6.4 looks singletons up by type id only, and every module of ours is version 1.0.
    const int typeId = qmlTypeId(uri.toString().toUtf8().constData(), 1, 0,
                                 typeName.toString().toUtf8().constData());
    if (typeId < 0)
        return nullptr;
    return m_engine->singletonInstance<QJSValue>(typeId).toQObject();
}

void QmlSingletonStack::importModule(QQmlEngine *engine, const char *uri, const char *probeType,
                                     void (*registerTypes)())
{
    if (qmlTypeId(uri, 1, 0, probeType) >= 0)
        return;
    QQmlComponent importer(engine);
    importer.setData(QByteArray("import QtQml\nimport ") + uri + "\nQtObject {}", QUrl());
    if (importer.isReady())
        delete importer.create();
    if (qmlTypeId(uri, 1, 0, probeType) < 0 && registerTypes)
        registerTypes();
}

void QmlSingletonStack::couldNotLoad(QAnyStringView uri, QAnyStringView typeName)
{
    // Qt 6.4 has no streaming qFatal(): build the text with the debug stream, then end.
    QString text;
    QDebug(&text) << "zel::QmlSingletonStack::instance"
                  << "Could not load singleton" << uri.toString() << typeName.toString();
    qFatal("%s", qPrintable(text.trimmed()));
}

} // namespace zel
