/*
 * Checks the device base class against a real context, using fakes that record reads and a
 * collector that records how each request ended. The tests follow a device through registration,
 * single and bulk reads, delivery of results to parameters, polling after it becomes ready, JSON
 * storage and deletion. Parameters belong to a device and are found by key, while names and
 * handles are looked up through the shared fixture. A fixture must therefore outlive the devices
 * built on it.
 */
#include "../devicetestsupport.h"

#include "zel/core/devices/devicebase.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using dtest::FakeBulkDevice;
using dtest::FakeDevice;
using dtest::RecordingCollector;

namespace {

// A device with no I/O of its own that offers keys but has built none of them.
class PlainDevice : public Device
{
public:
    PlainDevice(QObject *parent, Context *context, AutoPoller *poller = nullptr)
        : Device(parent, context)
        , m_poller(poller)
    {
    }
    AutoPoller *autoPoller() const override { return m_poller; }
    QStringList parmKeys() const override { return { "a", "b", "c" }; }
    // Never builds anything: an unknown key gives null whatever create says. The flag is only
    // remembered, so a test can see which form of the call was used.
    Parameter *parm(const QString &key, bool create) override
    {
        ++parmCalls;
        lastCreate = create;
        return built.value(key);
    }

    // Filled by the tests with pointers to their own local parameters; this class does not delete
    // them.
    QHash<QString, Parameter *> built;
    int parmCalls = 0;
    bool lastCreate = false;

private:
    AutoPoller *m_poller;
};

// Constructed before main() runs, so the type is known to every test. The text is what toJson()
// expects to find under @type.
const JsonTypeRegistration<FakeDevice> s_fakeDeviceType(QStringLiteral("dtest::FakeDevice"));

} // namespace

// Each test builds its own fixture, so names and handles do not carry over. The fixture is
// declared before the devices because locals are destroyed in reverse order and the devices use
// its context.
class tst_Device : public QObject
{
    Q_OBJECT

private slots:
    void registersWithContextAndNames();
    void defaultIo_data();
    void defaultIo();
    void bulkTraitServesSingleReads();
    void deliverRead();
    void constructedParameters();
    void simpleDeviceMap();
    void readyRequirement();
    void resyncOnReady();
    void destroyParameterResets();
    void valueReadWhileDeviceIsDeleted();
    void toJson();
    void fromJson();
    void propertyBindingList();
    void fromJsonBadInput_data();
    void fromJsonBadInput();
    void debugForm();
};

void tst_Device::registersWithContextAndNames()
{
    dtest::Fixture f;
    // Held by pointer so that the test can delete the device while the context and the name
    // registry are still there to be asked.
    auto device = std::make_unique<FakeDevice>(nullptr, &f.context);
    // Kept in a local because the lookup after the deletion still needs it.
    const Device::DeviceHandle handle = device->handle();
    QVERIFY(handle != 0);
    QCOMPARE(f.context.deviceByHandle(handle), device.get());
    QCOMPARE(device->context(), &f.context);
    QCOMPARE(device->property("handle").toUInt(), handle);

    device->setObjectName(QStringLiteral("Bath"));
    QCOMPARE(f.names.lookup(&DeviceBase::staticMetaObject, QStringLiteral("Bath")), device.get());
    QCOMPARE(device->toString(), QStringLiteral("Bath"));

    device.reset();
    QCOMPARE(f.context.deviceByHandle(handle), nullptr);
    QCOMPARE(f.names.lookup(&DeviceBase::staticMetaObject, QStringLiteral("Bath")), nullptr);
}

// The number selects the call in the switch of defaultIo(); a new row needs a matching case there.
void tst_Device::defaultIo_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("error");
    QTest::newRow("read") << 0 << "read not implemented";
    QTest::newRow("write") << 1 << "write not implemented";
    QTest::newRow("reset") << 2 << "reset not implemented";
}

void tst_Device::defaultIo()
{
    QFETCH(int, operation);
    QFETCH(QString, error);
    dtest::Fixture f;
    PlainDevice device(nullptr, &f.context);
    Parameter p(&device, 0, 0, QStringLiteral("P"));
    RecordingCollector collector;
    switch (operation) {
    case 0:
        device.readRaw(&p, &collector, {});
        break;
    case 1:
        device.writeRaw(&p, 1, &collector, {});
        break;
    case 2:
        device.resetRaw(&p, &collector, {});
        break;
    }
    // Comparing the whole list also proves that the request completes exactly once. A caller
    // waiting on the collector gets an error instead of no answer.
    QCOMPARE(collector.errors, QStringList { error });
}

void tst_Device::bulkTraitServesSingleReads()
{
    dtest::Fixture f;
    FakeBulkDevice device(nullptr, &f.context);
    Parameter *p = device.addParam(QStringLiteral("T"), 3, 7);
    RecordingCollector collector;
    // The qualified call bypasses virtual dispatch and runs the base version. That version must
    // turn the single read into a bulk call with one parameter, passing on its group 7 and the
    // flags.
    device.Device::readRaw(p, &collector, Zel::IoFlagIdle);
    QCOMPARE(device.bulkCalls.count(), 1);
    QCOMPARE(device.bulkCalls[0].params.count(), 1);
    QCOMPARE(device.bulkCalls[0].params[0].data(), p);
    QCOMPARE(device.bulkCalls[0].groupId, 7);
    QCOMPARE(device.bulkCalls[0].flags, Zel::IoFlags(Zel::IoFlagIdle));
    // One empty text means one completion without an error.
    QCOMPARE(collector.errors, QStringList { QString() });
    QCOMPARE(p->raw(), QVariant(1.5));
}

void tst_Device::deliverRead()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    Parameter *p = device.addParam(QStringLiteral("P"));
    RecordingCollector collector;

    // Static, so it needs no device: it stores the value in the parameter and then completes the
    // collector with the error text.
    Device::deliverRead(p, &collector, 4, QString());
    QCOMPARE(p->raw(), QVariant(4));
    // Stored whatever the error text says; an invalid value empties raw.
    Device::deliverRead(p, &collector, 5, QStringLiteral("crc"));
    QCOMPARE(p->raw(), QVariant(5));
    Device::deliverRead(p, &collector, QVariant(), QStringLiteral("timeout"));
    QVERIFY(!p->raw().isValid());
    // Ignored while a write is queued; the collector still completes.
    p->setWriteQueued(true);
    Device::deliverRead(p, &collector, 6, QString());
    // Raw is still empty from the timeout above, which shows that 6 was not stored.
    QVERIFY(!p->raw().isValid());
    p->setWriteQueued(false);

    // Without a parameter the passed text is replaced by a fixed one, and the collector is still
    // completed.
    Device::deliverRead(nullptr, &collector, 7, QStringLiteral("ignored"));
    // Five deliveries give five completions in call order, including the one whose value was
    // ignored and the one without a parameter.
    QCOMPARE(collector.errors, (QStringList { "", "crc", "timeout", "", "Parameter disappeared" }));
}

void tst_Device::constructedParameters()
{
    dtest::Fixture f;
    PlainDevice device(nullptr, &f.context);
    QCOMPARE(device.parmKeys(), (QStringList { "a", "b", "c" }));
    QVERIFY(device.constructedParameters().isEmpty());
    QVERIFY(!device.lastCreate); // never creates

    // Locals are destroyed in reverse order, so these parameters go before the device they point
    // to.
    Parameter c(&device, 0, 0, QStringLiteral("c"));
    Parameter a(&device, 0, 0, QStringLiteral("a"));
    device.built.insert("c", &c);
    device.built.insert("a", &a);
    // The order is that of parmKeys(), not of insertion: c was added first but comes second. The
    // key b has no parameter and is left out instead of giving a null entry.
    QCOMPARE(device.constructedParameters(), (QList<Parameter *> { &a, &c }));
    QCOMPARE(device.property("constructedParameters").value<QList<Parameter *>>(),
             (QList<Parameter *> { &a, &c }));
    QVERIFY(device.defaultParameters().isEmpty());

    // The one-argument form creates.
    Parameter *found = nullptr;
    // Called by name, as a script would reach it, with the create argument left out. The type is
    // spelled with its namespace because Qt matches it against the registered signature.
    QVERIFY(QMetaObject::invokeMethod(&device, "parm", Q_RETURN_ARG(zel::Parameter *, found),
                                      Q_ARG(QString, QStringLiteral("a"))));
    QCOMPARE(found, &a);
    QVERIFY(device.lastCreate);
}

void tst_Device::simpleDeviceMap()
{
    dtest::Fixture f;
    auto device = std::make_unique<FakeDevice>(nullptr, &f.context);
    // A QPointer turns null when its object is destroyed, which is how the test sees below that
    // the device deleted its parameters.
    QPointer<Parameter> zeta = device->addParam(QStringLiteral("zeta"));
    QPointer<Parameter> alpha = device->addParam(QStringLiteral("alpha"));
    QPointer<Parameter> mid = device->addParam(QStringLiteral("Mid"));
    // Keys are sorted by character code, so the capital M comes before the small letters, whatever
    // the order of adding.
    QCOMPARE(device->parmKeys(), (QStringList { "Mid", "alpha", "zeta" }));
    QCOMPARE(device->constructedParameters(),
             (QList<Parameter *> { mid.data(), alpha.data(), zeta.data() }));
    QCOMPARE(device->parm(QStringLiteral("alpha"), false), alpha.data());
    QCOMPARE(device->parm(QStringLiteral("nope"), true), nullptr); // create is ignored
    QCOMPARE(device->parmKeys().count(), 3);

    const HandleTable::Handle handle = alpha->handle();
    device.reset();
    QVERIFY(!zeta && !alpha && !mid);
    QCOMPARE(f.context.parameterByHandle(handle), nullptr);
}

void tst_Device::readyRequirement()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    QCOMPARE(device.readyRequirement(), Device::Optional);
    QSignalSpy changed(&device, &Device::readyRequirementChanged);
    device.setReadyRequirement(Device::Optional);
    QCOMPARE(changed.count(), 0);
    device.setReadyRequirement(Device::Required);
    QCOMPARE(changed.count(), 1);
    // The property system accepts the plain number for the enum, which is the form a stored or
    // scripted value has.
    QVERIFY(device.setProperty("readyRequirement", int(Device::Disabled)));
    QCOMPARE(device.readyRequirement(), Device::Disabled);
}

void tst_Device::resyncOnReady()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.setPoller(&f.poller);
    // In manual mode a read stays in the list until completeRead() answers it, so the test can
    // look at the state between request and reply.
    device.readMode = FakeDevice::Manual;
    Parameter *once = device.addParam(QStringLiteral("once"));
    Parameter *plain = device.addParam(QStringLiteral("plain"));
    once->setName(QStringLiteral("Once"));
    plain->setName(QStringLiteral("Plain"));
    once->setPolledOnce(true);
    // Switched off by hand so that the change made by setReady(true) is visible.
    once->setPolled(false);
    // Must come before settle(): both parameters are already there and would otherwise be read at
    // once.
    device.setReady(false);
    dtest::settle();
    QCOMPARE(device.reads.count(), 0);

    // Becoming not ready resyncs nothing.
    QVERIFY(!once->polled());

    device.setReady(true);
    QVERIFY(once->polled());
    dtest::settle();
    // Both were new to the poller: read together in one cycle right away.
    QCOMPARE(device.reads.count(), 2);
    QCOMPARE(device.reads[0].param.data(), once);
    QCOMPARE(device.reads[1].param.data(), plain);
    QCOMPARE(device.reads[0].flags, Zel::IoFlags(Zel::IoFlagIdle));
    device.completeRead(0, 3);
    // Index 0 again, because completing a read removes it from the list and the second one moves
    // up.
    device.completeRead(0, 4);
    QVERIFY(!once->polled()); // a valid value has arrived

    // Another transition re-arms it; known parameters stay on the regular schedule.
    device.setReady(false);
    device.setReady(true);
    QVERIFY(once->polled());
    dtest::settle();
    // The parameter is polled again but not read at once, since the poller already knows it from
    // the first round.
    QCOMPARE(device.reads.count(), 0);
}

void tst_Device::destroyParameterResets()
{
    dtest::Fixture f;
    PlainDevice device(nullptr, &f.context);
    // A local object, so destroyParameter() must not delete it. The call clears its name and
    // components, and the parameter stays with its device.
    Parameter p(&device, 0, 0, QStringLiteral("a"));
    p.setName(QStringLiteral("Level"));
    p.createComponent(Parameter::CID_FilterChain);
    QVERIFY(p.componentCount() > 0);
    QVERIFY(QMetaObject::invokeMethod(&device, "destroyParameter", Q_ARG(zel::Parameter *, &p)));
    QCOMPARE(p.name(), QString());
    QCOMPARE(p.componentCount(), 0);
    QCOMPARE(p.device(), &device);
}

void tst_Device::valueReadWhileDeviceIsDeleted()
{
    // A view bound to the value reads it again when a component of the parameter goes, which
    // happens while the device deletes its parameters and is no device of its kind any more.
    dtest::Fixture f;
    auto *device = new FakeDevice(nullptr, &f.context);
    device->setPoller(&f.poller);
    Parameter *p = device->addParam(QStringLiteral("a"));
    p->setRaw(4.5);
    p->updateValueFromRaw(10);
    QObject *component = p->createComponent(Parameter::CID_FilterChain);
    QVariant seen;
    // Runs inside the delete below, when the component goes but the parameter can still be asked.
    connect(component, &QObject::destroyed, this, [p, &seen] { seen = p->poll(); });
    delete device;
    // The variable starts out invalid, so 4.5 proves both that the lambda ran and that poll()
    // returned the stored value during the teardown.
    QCOMPARE(seen, QVariant(4.5));
}

void tst_Device::toJson()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.setObjectName(QStringLiteral("Bath"));
    device.setReadyRequirement(Device::Required);
    Parameter *named = device.addParam(QStringLiteral("SP"));
    device.addParam(QStringLiteral("PV")); // no name: not stored
    named->setName(QStringLiteral("BathSetpoint"));

    JsonContext context(&f.factories);
    const QJsonObject json = context.toJson(&device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("dtest::FakeDevice"));
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("Bath"));
    QCOMPARE(json.value("readyRequirement").toInt(), int(Device::Required));
    const QJsonObject parameters = json.value("parameters").toObject();
    // Parameters are stored under their key, not their name, and only those with a name are
    // written.
    QCOMPARE(parameters.keys(), QStringList { "SP" });
    QCOMPARE(parameters.value("SP").toObject().value("@type").toString(),
             QStringLiteral("zel::Parameter"));
    QCOMPARE(parameters.value("SP").toObject().value("name").toString(),
             QStringLiteral("BathSetpoint"));
}

void tst_Device::fromJson()
{
    dtest::Fixture f;
    QJsonObject stored;
    {
        FakeDevice device(nullptr, &f.context);
        device.setObjectName(QStringLiteral("Bath"));
        device.addParam(QStringLiteral("SP"))->setName(QStringLiteral("BathSetpoint"));
        device.addParam(QStringLiteral("PV"));
        JsonContext context(&f.factories);
        stored = context.toJson(&device).toObject();
    }
    QJsonObject parameters = stored.value("parameters").toObject();
    parameters.insert("Unknown", QJsonObject { { "name", "Ghost" } }); // skipped silently
    // QJsonObject has value semantics: the object changed above is a copy and has to be put back.
    stored.insert("parameters", parameters);

    FakeDevice device(nullptr, &f.context);
    Parameter *sp = device.addParam(QStringLiteral("SP"));
    Parameter *pv = device.addParam(QStringLiteral("PV"));
    // Neither the section nor this parameter is in the stored data, so the text shows whether
    // loading resets what it does not find.
    pv->setSection(QStringLiteral("kept"));
    QSignalSpy requirementChanged(&device, &Device::readyRequirementChanged);
    JsonContext context(&f.factories);
    context.fromJson(&device, stored);
    QCOMPARE(device.objectName(), QStringLiteral("Bath"));
    QCOMPARE(sp->name(), QStringLiteral("BathSetpoint"));
    QCOMPARE(pv->name(), QString());
    QCOMPARE(pv->section(), QStringLiteral("kept")); // not in the data: untouched
    QCOMPARE(device.parmKeys(), (QStringList { "PV", "SP" }));
    QCOMPARE(requirementChanged.count(), 0); // stored value equals the current one
    QCOMPARE(f.context.lookupByName(QStringLiteral("Ghost")), nullptr);

    // A missing requirement keeps the current one; another one is taken with one signal.
    device.setReadyRequirement(Device::Disabled);
    requirementChanged.clear();
    // The two keys differ when missing: the requirement keeps its value, while the object name is
    // cleared, as the last check shows.
    context.fromJson(&device, QJsonObject { { "objectName", "B2" } });
    QCOMPARE(device.readyRequirement(), Device::Disabled);
    QCOMPARE(device.objectName(), QStringLiteral("B2"));
    QCOMPARE(requirementChanged.count(), 0);
    context.fromJson(&device, QJsonObject { { "readyRequirement", int(Device::Required) } });
    QCOMPARE(device.readyRequirement(), Device::Required);
    QCOMPARE(requirementChanged.count(), 1);
    QCOMPARE(device.objectName(), QString()); // missing name: empty
}

void tst_Device::propertyBindingList()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    auto *trait = qobject_cast<PropertyBindingListTrait *>(&device);
    QVERIFY(trait);
    JsonContext context(&f.factories);
    // Saving a device whose list was never requested writes no entry for it.
    QVERIFY(!context.toJson(&device).toObject().contains("propertyBindingList"));
    PropertyBindingList *list = trait->propertyBindingList();
    QCOMPARE(list->parent(), &device);
    QCOMPARE(trait->propertyBindingList(), list); // made once
    QVERIFY(list->createBinding(QStringLiteral("readyRequirement")));
    const QJsonObject json = context.toJson(&device).toObject();
    QVERIFY(json.value("propertyBindingList").isObject());

    FakeDevice copy(nullptr, &f.context);
    context.fromJson(&copy, json);
    // The getter would make an empty list if loading had made none, so the check is on the entry
    // and not on the list.
    QVERIFY(copy.propertyBindingList()->entries().contains("readyRequirement"));
}

// The warning is compared as a whole, including how Qt prints the rejected value, so a change to
// the message must be repeated here.
void tst_Device::fromJsonBadInput_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("warning");

    QTest::newRow("requirement is text")
        << QJsonObject { { "readyRequirement", "Required" } }
        << R"(zel::Device::fromJson Invalid "readyRequirement" QJsonValue(string, "Required"))";
    QTest::newRow("requirement out of range")
        << QJsonObject { { "readyRequirement", 9 } }
        << R"(zel::Device::fromJson Invalid "readyRequirement" QJsonValue(double, 9))";
    QTest::newRow("parameters is a list")
        << QJsonObject { { "parameters", QJsonArray { 1 } } }
        << R"(zel::Device::fromJson Invalid "parameters" QJsonValue(array, QJsonArray([1])))";
}

void tst_Device::fromJsonBadInput()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, warning);
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    Parameter *sp = device.addParam(QStringLiteral("SP"));
    sp->setName(QStringLiteral("Keep"));
    // Differs from the default Optional, so a load that falls back to the default on bad input
    // would be noticed.
    device.setReadyRequirement(Device::Required);
    // Has to be set before the load. The test also fails if the announced warning never appears.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    JsonContext context(&f.factories);
    context.fromJson(&device, json);
    QCOMPARE(device.readyRequirement(), Device::Required);
    QCOMPARE(sp->name(), QStringLiteral("Keep"));
}

void tst_Device::debugForm()
{
    dtest::Fixture f;
    FakeDevice device(nullptr, &f.context);
    device.setObjectName(QStringLiteral("Pump"));
    QTest::ignoreMessage(QtDebugMsg, "dtest::FakeDevice(Pump) DeviceBase(null)");
    // The cast gives the null pointer a type, so that the device output operator is chosen; it
    // must print a marker instead of reading the object. Both values go into one message, matched
    // as a whole above.
    qDebug() << &device << static_cast<const DeviceBase *>(nullptr);
}

// Creates an application object, which the poller tests need for their queued events.
QTEST_MAIN(tst_Device)
#include "tst_device.moc"
