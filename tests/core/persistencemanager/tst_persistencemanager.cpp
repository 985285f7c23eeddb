/*
 * Exercises PersistenceManager as a pass-through: stores and loads go to the provider that is set,
 * or are dropped and answered with an invalid value when there is none. Further tests follow the
 * provider through replacement, destruction and JSON reading, counting change notifications on the
 * way. The in-memory provider from the fixtures finishes a load when told to, which lets a test
 * look at a future before and after its value arrives.
 */
#include "../paramtestsupport.h"

#include "zel/core/param/httppersistenceprovider.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

// Can be built by type name from JSON but does not derive from PersistenceProvider, so it gets
// past the name lookup and has to be stopped by the type check.
class NotAProvider : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit NotAProvider(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};

// Registered during static initialisation, before main() runs. Without it the name would be
// unknown, as "Nope" is below, and the type check would not be reached.
const JsonTypeRegistration<NotAProvider> s_notAProviderType("NotAProvider");

class Installation : public SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("plant-7"); }
};

// Text that does not parse gives an empty object and no error, so a typo in a test's JSON reads as
// {}.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_PersistenceManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. A warning that was not announced with
    // ignoreMessage() then fails the test, so silence is part of what the tests check.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void withoutProvider();
    void forwardsToProvider();
    void providerSetter();
    void destroyedProviderIsForgotten();
    void fromJsonInstallsProvider();
    void fromJsonWithoutProvider_data();
    void fromJsonWithoutProvider();
    void fromJsonDeletesNonProvider();
    void providersMadeWithTheInstallation();
};

// No provider means a finished future holding one invalid QVariant, not an empty or cancelled one.
// The count is compared first because result() needs a result to return.
void tst_PersistenceManager::withoutProvider()
{
    PersistenceManager manager;
    QCOMPARE(manager.persistenceProvider(), nullptr);
    manager.storeParameter("Flow", 1.0); // dropped
    const QFuture<QVariant> future = manager.loadParameter("Flow");
    QVERIFY(future.isFinished());
    QCOMPARE(future.resultCount(), 1);
    QVERIFY(!future.result().isValid());
}

// The future is still open after loadParameter() and closes as soon as the provider's promise is
// finished, without an event loop pass in between.
void tst_PersistenceManager::forwardsToProvider()
{
    PersistenceManager manager;
    auto *provider = new ztest::TestProvider(&manager);
    manager.setPersistenceProvider(provider);
    manager.storeParameter("Flow", 12.5);
    QCOMPARE(provider->stores.count(), 1);
    QCOMPARE(provider->stores.first(), std::make_pair(QString("Flow"), QVariant(12.5)));
    QFuture<QVariant> future = manager.loadParameter("Flow");
    QVERIFY(!future.isFinished());
    provider->finishLoad(0, "stored");
    QVERIFY(future.isFinished());
    QCOMPARE(future.result(), QVariant("stored"));
}

void tst_PersistenceManager::providerSetter()
{
    PersistenceManager manager;
    QSignalSpy changed(&manager, &PersistenceManager::persistenceProviderChanged);
    // QPointer turns null when its object is deleted, which is how the test tells a replaced
    // provider from a deleted one.
    QPointer<ztest::TestProvider> first = new ztest::TestProvider(&manager);
    QPointer<ztest::TestProvider> second = new ztest::TestProvider(&manager);
    manager.setPersistenceProvider(first);
    manager.setPersistenceProvider(first);
    QCOMPARE(changed.count(), 1);
    manager.setPersistenceProvider(second);
    QCOMPARE(changed.count(), 2);
    QVERIFY(first); // replaced, not deleted
    QCOMPARE(first->parent(), &manager);
    // A manager still following the replaced provider would emit a third change here or drop the
    // second one.
    delete first; // no longer watched
    QCOMPARE(changed.count(), 2);
    QCOMPARE(manager.persistenceProvider(), second.data());
    QVERIFY(manager.setProperty("persistenceProvider", QVariant::fromValue<PersistenceProvider *>(nullptr)));
    QCOMPARE(manager.persistenceProvider(), nullptr);
    QCOMPARE(changed.count(), 3);
}

void tst_PersistenceManager::destroyedProviderIsForgotten()
{
    PersistenceManager manager;
    auto *provider = new ztest::TestProvider(&manager);
    manager.setPersistenceProvider(provider);
    QSignalSpy changed(&manager, &PersistenceManager::persistenceProviderChanged);
    delete provider;
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager.persistenceProvider(), nullptr);
    QVERIFY(!manager.loadParameter("x").result().isValid());
}

void tst_PersistenceManager::fromJsonInstallsProvider()
{
    ObjectFactoryRegistry factories;
    Installation installation;
    factories.registerDefaultFactory<PersistenceProvider, SystemIdProvider *>(&installation);
    JsonContext context(&factories);
    PersistenceManager manager;
    const QJsonObject json = parse(R"({"persistenceProvider": {"@type": "zel::HttpPersistenceProvider"}})");
    context.fromJson(&manager, json);
    auto *provider = qobject_cast<HttpPersistenceProvider *>(manager.persistenceProvider());
    QVERIFY(provider);
    QCOMPARE(provider->parent(), &manager);
    QCOMPARE(provider->systemIdProvider(), &installation);
    QCOMPARE(provider->baseUrl(), QUrl("http://127.0.0.1:8080"));
    // The manager's own type name is added at the top level and is not in the input. What remains
    // has no baseUrl or transferTimeout, so defaults are left out on writing.
    QJsonObject written = context.toJson(&manager).toObject();
    written.remove("@type");
    QCOMPARE(written, json);

    // The settings of the provider travel with it when they are not the defaults.
    const QJsonObject configured = parse(R"({"persistenceProvider": {"@type": "zel::HttpPersistenceProvider",
        "baseUrl": "http://127.0.0.1:9000/values", "transferTimeout": 1500}})");
    context.fromJson(&manager, configured);
    provider = qobject_cast<HttpPersistenceProvider *>(manager.persistenceProvider());
    QCOMPARE(provider->baseUrl(), QUrl("http://127.0.0.1:9000/values"));
    QCOMPARE(provider->transferTimeout(), 1500);
    written = context.toJson(&manager).toObject();
    written.remove("@type");
    QCOMPARE(written, configured);
}

void tst_PersistenceManager::fromJsonWithoutProvider_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("warnings"); // patterns
    QTest::newRow("missing") << QByteArray("{}") << QStringList();
    QTest::newRow("null") << QByteArray(R"({"persistenceProvider": null})") << QStringList();
    QTest::newRow("unknown type") << QByteArray(R"({"persistenceProvider": {"@type": "Nope"}})")
                                  << QStringList {"^zel::JsonTypeMapper::typeMetaObject.*Missing type for",
                                                  "^zel::JsonContext::constructFromJson.*Unable to find type information for"};
    // This row alone ends with a provider: the address is refused with a warning and the default
    // one is used.
    QTest::newRow("bad base address") << QByteArray(R"({"persistenceProvider": {"@type": "zel::HttpPersistenceProvider", "baseUrl": "file:///etc"}})")
                                      << QStringList {"^zel::HttpPersistenceProvider::fromJson Invalid base address: \"file:///etc\"$"};
}

void tst_PersistenceManager::fromJsonWithoutProvider()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, warnings);
    ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<PersistenceProvider, SystemIdProvider *>(nullptr);
    JsonContext context(&factories);
    PersistenceManager manager;
    // An earlier provider is in place so that a null afterwards shows that reading removed it,
    // even when the key is missing altogether.
    auto *old = new ztest::TestProvider(&manager);
    manager.setPersistenceProvider(old);
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    context.fromJson(&manager, QJsonDocument::fromJson(json).object());
    if (json.contains("file:"))
        QCOMPARE(qobject_cast<HttpPersistenceProvider *>(manager.persistenceProvider())->baseUrl(),
                 HttpPersistenceProvider::DefaultBaseUrl);
    else
        QCOMPARE(manager.persistenceProvider(), nullptr);
    // value() gives Undefined for a missing key and isNull() is false for that, so the key has to
    // be written as an explicit null when there is no provider.
    QCOMPARE(context.toJson(&manager).toObject().value("persistenceProvider").isNull(),
             !json.contains("file:"));
}

void tst_PersistenceManager::fromJsonDeletesNonProvider()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    PersistenceManager manager;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^zel::JsonContext::constructFromJson Refused type \"NotAProvider\" where zel::PersistenceProvider is expected"));
    context.fromJson(&manager, parse(R"({"persistenceProvider": {"@type": "NotAProvider"}})"));
    QCOMPARE(manager.persistenceProvider(), nullptr);
    // An object that was built and then refused would still hang under the manager if it were not
    // deleted.
    QVERIFY(manager.findChildren<NotAProvider *>().isEmpty());
}

void tst_PersistenceManager::providersMadeWithTheInstallation()
{
    Installation installation;
    HttpPersistenceProvider provider(nullptr, &installation);
    QCOMPARE(provider.systemIdProvider()->systemId(), QString("plant-7"));
    QCOMPARE(provider.transferTimeout(), HttpPersistenceProvider::DefaultTransferTimeout);
}

QTEST_GUILESS_MAIN(tst_PersistenceManager)
#include "tst_persistencemanager.moc"
