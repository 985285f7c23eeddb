#pragma once

#include "zel_serialize_export.h"

#include <QAnyStringView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

QT_BEGIN_NAMESPACE
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

// Owns the long-lived QML singletons of one engine and tears them down in a safe order.
//
// Every engine has at most one stack, a child of the engine, found through the engine's dynamic
// property "zel-singletons" (get()). A singleton's creation function fetches the singletons it
// depends on with instance<T>() before it constructs itself (without QObject parent) and push()es
// itself, so the stack records dependencies before their dependents. When the engine is
// destroyed the stack deletes what it recorded, last recorded first; recorded objects get
// QJSEngine::CppOwnership so that neither the engine nor its garbage collector deletes them.
// GUI thread only.
//
// instance() asks the engine through qmlTypeId(uri, 1, 0, type), so the module's types must be
// registered by then. Loading a shared-library QML module only announces its generated
// registration function; the types are registered when an engine first imports the module (once
// per process; the import loads the module's plugin from the QML import path). A caller that
// fetches singletons before any QML imported the module therefore imports it into the engine
// first, e.g. for zel.serialize:
//
//     QQmlComponent(&engine).setData("import QtQml\nimport zel.serialize\nQtObject {}", QUrl());
//
// Do not call the generated qml_register_types_<uri>() instead. In Qt 6.4 a call made before the
// module is imported registers the types, and the import registers them once more under new type
// ids: the engine then makes a second instance of each singleton, and QML and C++ see different
// objects. After an import the module is locked and such a call only logs "Cannot install ...
// into protected module" warnings. (Tests get the import path from CTest; a test built on its
// own also needs the module's plugin target, e.g. zel_serializeplugin, built.)
// A singleton that cannot be provided, or is not a T, is fatal: the program ends.
class ZEL_SERIALIZE_EXPORT QmlSingletonStack : public QObject
{
    Q_OBJECT

public:
    ~QmlSingletonStack() override;

    // The engine's stack, made on first use.
    static QmlSingletonStack *get(QQmlEngine *engine);

    // Records `object` (once) and takes it over. Ignores null and an engine being destroyed.
    void push(QObject *object);

    // Makes `engine` import module `uri` unless its type `probeType` is known already, so that
    // a creation function can fetch that module's singletons before any QML imported it. Only
    // when the engine cannot find the module on its import path are its types registered
    // through `registerTypes` (the generated qml_register_types_<uri>).
    static void importModule(QQmlEngine *engine, const char *uri, const char *probeType,
                             void (*registerTypes)());

    // The singleton `typeName` of module `uri` as a T, recorded on the stack. Null while the
    // engine is being destroyed.
    template<typename T> T *instance(QAnyStringView uri, QAnyStringView typeName)
    {
        if (!m_engine)
            return nullptr;
        T *object = qobject_cast<T *>(singletonObject(uri, typeName));
        if (!object)
            couldNotLoad(uri, typeName);
        push(object);
        return object;
    }

private:
    explicit QmlSingletonStack(QQmlEngine *engine);

    QObject *singletonObject(QAnyStringView uri, QAnyStringView typeName) const;
    [[noreturn]] static void couldNotLoad(QAnyStringView uri, QAnyStringView typeName);

    QList<QObject *> m_stack;
    QSet<QObject *> m_recorded;
    QPointer<QQmlEngine> m_engine;
};

} // namespace zel
