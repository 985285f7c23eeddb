/*
 * Exercises the life of a parameter's components: creation on demand through a factory registered
 * per kind, lookup without creation, removal, reset and destruction. A kind has at most one
 * component per parameter, so a repeated request must return the same object and emit nothing. The
 * tests follow this through the component count and the signals, and through QPointers that show
 * when an object is really deleted. Removal and reset delete later, destruction of the parameter
 * deletes at once. The factory for the display data kind is registered once before the tests, and
 * those that create that kind depend on it.
 */
#include "../paramtestsupport.h"

#include "zel/core/control/controllerlist.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramcomponent.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/script/binding.h"
#include "zel/history/historycomponent.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using ztest::CoreFixture;

namespace {

// Display data stand-in: returns to its defaults on reset instead of being deleted.
class TestGui : public QObject, public ParamComponent
{
    Q_OBJECT
    Q_INTERFACES(zel::ParamComponent)

public:
    using QObject::QObject;
    // Counts the calls and keeps the object, so the reset test can tell a component that was reset
    // in place from one that was removed.
    void reset() override { ++resets; }
    int resets = 0;
};

// Registration takes the address of this object, so it lives at namespace scope, for as long as
// parameters may be created.
struct GuiFactory : Parameter::ComponentFactory
{
    // The parameter becomes the QObject parent, which createOnce checks.
    QObject *create(Parameter *parameter, Parameter::ComponentId) override { return new TestGui(parameter); }
} s_guiFactory;

} // namespace

class tst_ParameterComponents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // A warning fails the test unless it was announced with ignoreMessage beforehand, so the
    // silent paths are checked as well.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void createOnce();
    void getNeverCreates();
    void registeredFactories_data();
    void registeredFactories();
    void kindsWithoutFactory_data();
    void kindsWithoutFactory();
    void controllerListSignals();
    void destroyComponent();
    void reset();
    void destructionDeletesAtOnce();
    void typedAccessors();
    void invokableFromScripts();
};

// Qt Test calls this once, before the first test. The factory table is static, so one registration
// serves the parameters of all tests.
void tst_ParameterComponents::initTestCase()
{
    Parameter::registerComponentFactory(Parameter::CID_Gui, &s_guiFactory);
}

void tst_ParameterComponents::createOnce()
{
    CoreFixture f;
    Parameter p(&f.context);
    QSignalSpy created(&p, &Parameter::componentCreated);
    QSignalSpy countChanged(&p, &Parameter::componentCountChanged);
    QObject *gui = p.createComponent(Parameter::CID_Gui);
    QVERIFY(qobject_cast<TestGui *>(gui));
    QCOMPARE(gui->parent(), &p);
    // Both ways of asking again return the first object. The spies are read only after these
    // calls, so a count of one also shows that the repeats emitted nothing.
    QCOMPARE(p.createComponent(Parameter::CID_Gui), gui);
    QCOMPARE(p.getOrCreateComponent(Parameter::CID_Gui), gui);
    QCOMPARE(created.count(), 1);
    // The signal carries the kind first and then the new object, which is complete enough by then
    // to be handed to listeners.
    QCOMPARE(created.first().at(0).value<Parameter::ComponentId>(), Parameter::CID_Gui);
    QCOMPARE(created.first().at(1).value<QObject *>(), gui);
    QCOMPARE(countChanged.count(), 1);
    QCOMPARE(p.componentCount(), 1);
}

// The enum kind does have a factory, as registeredFactories shows, so a null result here means
// that nothing was tried and not that creation failed.
void tst_ParameterComponents::getNeverCreates()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.createComponent(Parameter::CID_Gui);
    QCOMPARE(p.getComponent(Parameter::CID_Enum), nullptr);
    // The second argument switches creation off and turns the call into a plain lookup.
    QCOMPARE(p.getOrCreateComponent(Parameter::CID_Enum, false), nullptr);
    QCOMPARE(p.componentCount(), 1);
}

// Class names are compared as text with the meta object's name, which includes the namespace. A
// factory registered under the wrong kind fails its row.
void tst_ParameterComponents::registeredFactories_data()
{
    QTest::addColumn<Parameter::ComponentId>("type");
    QTest::addColumn<QString>("className");
    QTest::newRow("binding") << Parameter::CID_Binding << "zel::Binding";
    QTest::newRow("filter chain") << Parameter::CID_FilterChain << "zel::FilterChain";
    QTest::newRow("controller list") << Parameter::CID_ControllerList << "zel::ControllerList";
    QTest::newRow("timer") << Parameter::CID_Timer << "zel::TimerComponent";
    QTest::newRow("history") << Parameter::CID_History << "zel::HistoryComponent";
    QTest::newRow("enum") << Parameter::CID_Enum << "zel::EnumComponent";
}

void tst_ParameterComponents::registeredFactories()
{
    QFETCH(Parameter::ComponentId, type);
    QFETCH(QString, className);
    CoreFixture f;
    Parameter p(&f.context);
    QObject *component = p.createComponent(type);
    QVERIFY(component);
    QCOMPARE(QString(component->metaObject()->className()), className);
    // The cast relies on the class name compared just before: a failed QCOMPARE leaves the test,
    // so no other type gets here.
    if (type == Parameter::CID_History)
        QCOMPARE(static_cast<HistoryComponent *>(component)->parameter(), &p);
    QCOMPARE(component->parent(), &p);
}

// The kind is an int because two rows are no enumerators at all. 0 and 1 have names but no
// factory, while 42 and -1 are unknown, and the two cases have different warnings.
void tst_ParameterComponents::kindsWithoutFactory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("warning");
    QTest::newRow("CID_Min") << 0 << "zel::Parameter::getOrCreateComponent No factory for component CID_Min";
    QTest::newRow("CID_Max") << 1 << "zel::Parameter::getOrCreateComponent No factory for component CID_Max";
    QTest::newRow("out of range") << 42 << "zel::Parameter::getOrCreateComponent Unknown component kind 42";
    QTest::newRow("negative") << -1 << "zel::Parameter::getOrCreateComponent Unknown component kind -1";
}

void tst_ParameterComponents::kindsWithoutFactory()
{
    QFETCH(int, type);
    QFETCH(QString, warning);
    CoreFixture f;
    Parameter p(&f.context);
    QSignalSpy countChanged(&p, &Parameter::componentCountChanged);
    // This expects exactly one warning, from createComponent. Looking the kind up and destroying
    // it must stay silent, since a second warning would fail the test.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(p.createComponent(Parameter::ComponentId(type)), nullptr);
    QCOMPARE(p.getComponent(Parameter::ComponentId(type)), nullptr);
    p.destroyComponent(Parameter::ComponentId(type));
    QCOMPARE(countChanged.count(), 0);
    QCOMPARE(p.componentCount(), 0);
}

// Records the order of the signals, which is not the same both ways: the list's own signal comes
// first on creation and last on removal.
void tst_ParameterComponents::controllerListSignals()
{
    CoreFixture f;
    Parameter p(&f.context);
    QStringList order;
    connect(&p, &Parameter::optionalControllerListChanged, [&] { order << "optionalControllerListChanged"; });
    connect(&p, &Parameter::componentCreated, [&] { order << "componentCreated"; });
    connect(&p, &Parameter::componentCountChanged, [&] { order << "componentCountChanged"; });
    // The optional accessor only looks. The plain one on the next line creates the list, and that
    // is what fills the recorded order.
    QCOMPARE(p.optionalControllerList(), nullptr);
    ControllerList *list = p.controllerList();
    QVERIFY(list);
    QCOMPARE(p.optionalControllerList(), list);
    QCOMPARE(order, (QStringList {"optionalControllerListChanged", "componentCreated", "componentCountChanged"}));

    order.clear();
    p.destroyComponent(Parameter::CID_ControllerList);
    QCOMPARE(p.optionalControllerList(), nullptr);
    QCOMPARE(order, (QStringList {"componentCountChanged", "optionalControllerListChanged"}));
}

void tst_ParameterComponents::destroyComponent()
{
    CoreFixture f;
    Parameter p(&f.context);
    QSignalSpy countChanged(&p, &Parameter::componentCountChanged);
    // Removing a kind that is absent is allowed and must not report a changed count.
    p.destroyComponent(Parameter::CID_Binding); // none there
    QCOMPARE(countChanged.count(), 0);

    QPointer<QObject> chain = p.createComponent(Parameter::CID_FilterChain);
    // Drops the signal of the creation, so that the next count belongs to the removal alone.
    countChanged.clear();
    p.destroyComponent(Parameter::CID_FilterChain);
    QCOMPARE(countChanged.count(), 1);
    QCOMPARE(p.componentCount(), 0);
    QCOMPARE(p.getComponent(Parameter::CID_FilterChain), nullptr);
    QVERIFY(chain); // deleted later, not now
    // No event loop runs in this test, so the deferred deletion has to be delivered by hand. Until
    // then the object is out of the parameter but still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!chain);
}

// A reset gives back a parameter without a name and with only the component that resets itself.
// The filter chain and controller list are taken out and deleted later.
void tst_ParameterComponents::reset()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setName("Flow");
    auto *gui = static_cast<TestGui *>(p.createComponent(Parameter::CID_Gui));
    QPointer<QObject> chain = p.createComponent(Parameter::CID_FilterChain);
    QPointer<QObject> list = p.createComponent(Parameter::CID_ControllerList);
    QSignalSpy countChanged(&p, &Parameter::componentCountChanged);
    QSignalSpy listChanged(&p, &Parameter::optionalControllerListChanged);
    p.reset();
    QCOMPARE(gui->resets, 1);
    QCOMPARE(p.getComponent(Parameter::CID_Gui), gui);
    QCOMPARE(p.componentCount(), 1);
    // The count falls from three to one, yet the change is announced once for the whole reset and
    // not once per component.
    QCOMPARE(countChanged.count(), 1);
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(p.name(), QString());
    // Clearing the name must reach the context too, otherwise a lookup of "Flow" would still find
    // this parameter.
    QCOMPARE(f.context.lookupByName("Flow"), nullptr);
    QVERIFY(chain && list);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!chain && !list);
}

void tst_ParameterComponents::destructionDeletesAtOnce()
{
    CoreFixture f;
    auto p = std::make_unique<Parameter>(&f.context);
    QPointer<QObject> gui = p->createComponent(Parameter::CID_Gui);
    QPointer<QObject> timer = p->createComponent(Parameter::CID_Timer);
    QPointer<QObject> binding = p->createComponent(Parameter::CID_Binding);
    // This is the reset of the unique_ptr, which destroys the parameter, and not Parameter::reset.
    // No events are sent afterwards, so the null pointers prove immediate deletion.
    p.reset();
    QVERIFY(!gui && !timer && !binding);
}

// Reading the optional controller list leaves the count at zero, while reading the filter chain
// creates it on first use and then returns the same object.
void tst_ParameterComponents::typedAccessors()
{
    CoreFixture f;
    Parameter p(&f.context);
    QCOMPARE(p.optionalControllerList(), nullptr);
    QCOMPARE(p.componentCount(), 0);
    FilterChain *chain = p.filterChain();
    QVERIFY(chain);
    QCOMPARE(p.filterChain(), chain);
    QCOMPARE(p.property("filterChain").value<FilterChain *>(), chain);
    // Reading the property must not create the list either; the count below stays at one, for the
    // chain.
    QCOMPARE(p.property("optionalControllerList").value<ControllerList *>(), nullptr);
    QCOMPARE(p.componentCount(), 1);
}

void tst_ParameterComponents::invokableFromScripts()
{
    CoreFixture f;
    Parameter p(&f.context);
    QObject *created = nullptr;
    // The method is found by text at run time, so the argument type is written with its full
    // namespace. A name or type that does not match makes invokeMethod return false.
    QVERIFY(QMetaObject::invokeMethod(&p, "createComponent", Q_RETURN_ARG(QObject *, created),
                                      Q_ARG(zel::Parameter::ComponentId, Parameter::CID_Enum)));
    QVERIFY(qobject_cast<EnumComponent *>(created));
    // With no entries, a key falls back to its number as text, so 3 gives "3". An unknown text has
    // no key and gives an invalid value instead of a default one.
    QCOMPARE(static_cast<EnumComponent *>(created)->keyToValue(3), QString("3"));
    QVERIFY(!static_cast<EnumComponent *>(created)->keyFromValue("Open").isValid());
    QVERIFY(QMetaObject::invokeMethod(&p, "destroyComponent",
                                      Q_ARG(zel::Parameter::ComponentId, Parameter::CID_Enum)));
    QCOMPARE(p.componentCount(), 0);
}

QTEST_GUILESS_MAIN(tst_ParameterComponents)
#include "tst_parameter_components.moc"
