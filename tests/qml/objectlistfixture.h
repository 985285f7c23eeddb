#pragma once

// The collaborators of the object list tests, on top of the editor fixture's parameters: real
// ZelLists, each with a ZelHistory of its own (`lists`), the drag injector (`dragInjector`), and
// the time base's test clock, which the tests move on between user steps so that the history's
// grouping by time keeps the steps apart.

#include "../app/draginjector.h"
#include "editorfixture.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include <atomic>

class ObjectListFixture : public QObject
{
    Q_OBJECT

public:
    explicit ObjectListFixture(QObject *parent = nullptr) : QObject(parent)
    {
        zel::TimeBase::setTestClock([] { return s_seconds.load(); });
    }
    ~ObjectListFixture() override { zel::TimeBase::resetTestClock(); }

    // A new list holding `objects`, with a history that has recorded nothing yet.
    Q_INVOKABLE zel::ZelList *list(const QVariantList &objects = {})
    {
        auto *holder = new Holder(this);
        for (const QVariant &object : objects)
            holder->list->append(object.value<QObject *>());
        holder->history.clear();
        return holder->list;
    }

    // Moves the test clock on by one second: what follows is a new step of every history.
    Q_INVOKABLE void tick() { s_seconds = s_seconds.load() + 1.0; }

    // The parameter's GUI data marks it invisible.
    Q_INVOKABLE void hide(zel::Parameter *parameter)
    {
        qobject_cast<zel::ParamGuiData *>(parameter->createComponent(zel::Parameter::CID_Gui))
                ->setVisible(false);
    }

    // The names of the list's entries in order ("null" for an empty entry).
    Q_INVOKABLE QStringList names(zel::ZelList *list) const
    {
        QStringList result;
        for (QObject *object : list->objects())
            result.append(object ? object->property("name").toString() : QStringLiteral("null"));
        return result;
    }

private:
    // The list goes before its history.
    struct Holder : QObject
    {
        explicit Holder(QObject *parent) : QObject(parent), list(new zel::ZelList(this, &history))
        {
        }
        ~Holder() override { delete list; }
        zel::ZelHistory history;
        zel::ZelList *list;
    };

    static inline std::atomic<double> s_seconds { 1.0e9 };
};

class ObjectListSetup : public EditorSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        EditorSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("lists"),
                                                  new ObjectListFixture(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("dragInjector"),
                                                  new ztest::DragInjector(engine));
    }
};
