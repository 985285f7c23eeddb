#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QMultiHash>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <tuple>

namespace zel {

// Creates objects of a class (or of any class derived from it) whose constructor needs
// collaborators besides its parent. Factories live in an ObjectFactoryRegistry, which owns them.
class ObjectFactory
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
    explicit DefaultObjectFactory(Args... args)
        : m_create([captured = std::make_tuple(args...)](const QMetaObject *metaObject,
                                                        QObject *parent) -> QObject * {
            return std::apply(
                    [&](const auto &...values) {
                        // Q_ARG stringifies its type argument, which would name the template
                        // parameter; newInstance matches constructors by the type names moc
                        // stored, so pass the registered name of each type instead.
                        return metaObject->newInstance(
                                QArgument<QObject *>("QObject*", parent),
                                QArgument<Args>(QMetaType::fromType<Args>().name(), values)...);
                    },
                    captured);
        })
    {
    }

    QObject *create(const QMetaObject *metaObject, QObject *parent) override
    {
        if (!metaObject)
            return nullptr;
        return m_create(metaObject, parent);
    }

private:
    std::function<QObject *(const QMetaObject *, QObject *)> m_create;
};

// Factories registered per class (keyed by the metatype id of the class itself). A factory also
// serves the subclasses of its class; a registry falls back to its parent registry, so a
// document can keep its own registry in front of the application's. The application's top-level
// registry is the QML singleton of zel.serialize. Owns its factories; GUI thread only.
class ObjectFactoryRegistry : public QObject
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
