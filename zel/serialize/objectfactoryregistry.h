#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/constructorcache.h"

#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QMultiHash>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <tuple>

namespace zel {

// Creates objects of a class (or of any class derived from it) whose constructor needs
// collaborators besides its parent. Factories live in an ObjectFactoryRegistry, which owns them.
class ZEL_SERIALIZE_EXPORT ObjectFactory
{
public:
    virtual QObject *create(const QMetaObject *metaObject, QObject *parent) = 0;
    virtual ~ObjectFactory();
};

// The factory for a class T whose constructors take the parent followed by fixed collaborators
// of types Args. The arguments are copied once at construction. `create` calls the reflective
// constructor (QObject *parent, Args...) of the class passed in, which may be T or a subclass; that
// class must declare such a Q_INVOKABLE constructor, spelling argument types fully qualified.
template<typename T, typename... Args>
class DefaultObjectFactory final : public ObjectFactory
{
    static_assert(sizeof...(Args) <= 9, "QMetaObject::newInstance takes at most ten arguments");

public:
    // Constructors are matched by the type names moc stored, so each argument is named by its
    // registered meta-type name (never by the spelling of the template parameter).
    explicit DefaultObjectFactory(Args... args)
        : m_arguments(args...)
        , m_constructors({ "QObject*", QMetaType::fromType<Args>().name()... })
    {
    }

    QObject *create(const QMetaObject *metaObject, QObject *parent) override
    {
        if (!metaObject)
            return nullptr;
        return std::apply(
                [&](const auto &...values) {
                    return m_constructors.construct(metaObject, parent, values...);
                },
                m_arguments);
    }

private:
    const std::tuple<Args...> m_arguments;
    ConstructorCache m_constructors;
};

// Factories registered per class (keyed by the metatype id of the class itself). A factory also
// serves the subclasses of its class; a registry falls back to its parent registry, so a
// document can keep its own registry in front of the application's. The application's top-level
// registry is the QML singleton of zel.serialize. Owns its factories; GUI thread only.
class ZEL_SERIALIZE_EXPORT ObjectFactoryRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ObjectFactoryRegistry(QObject *parent = nullptr,
                                   ObjectFactoryRegistry *parentRegistry = nullptr);
    ~ObjectFactoryRegistry() override;

    ObjectFactoryRegistry *parentRegistry() const { return m_parentRegistry; }

    // Takes ownership; the new factory shadows those already registered under the id.
    void registerFactory(int metaTypeId, ObjectFactory *factory);
    // Removes every registration of the factory under the id; the caller owns it again.
    void unregisterFactory(int metaTypeId, ObjectFactory *factory);

    // Registers a DefaultObjectFactory for T with the given fixed constructor arguments.
    template<typename T, typename... Args>
    ObjectFactory *registerDefaultFactory(Args... args)
    {
        auto *factory = new DefaultObjectFactory<T, Args...>(args...);
        registerFactory(T::staticMetaObject.metaType().id(), factory);
        return factory;
    }

    // Nearest registry first; within a registry the most derived class, then the newest
    // registration. Null when nothing in the chain serves the class.
    ObjectFactory *findFactory(const QMetaObject *metaObject) const;

    Q_INVOKABLE void dump() const;

private:
    ObjectFactoryRegistry *const m_parentRegistry;
    QMultiHash<int, ObjectFactory *> m_factories;
};

} // namespace zel
