// Feeds bytes to the system configuration reader: the bytes are "config.json" as the program
// loads it. Besides the sanitizers' findings, a broken promise of the reader aborts the run:
// - the configuration read, saved and read again is the same configuration;
// - a file that is no JSON object leaves the configuration as it was.
// The run reaches no database and no server: the object factories construct only the login
// providers that keep their users in memory or in the run's users file; every other provider a
// file names (databases, HTTP persistence, audit logs) is refused as an unknown one is.

#include "fuzzsupport.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/auditlogprovider.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/core/settings/usersettings.h"
#include "tests/core/scripttestsupport.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

constexpr const char *Program = "fuzz_config";

// Constructs the in-memory login providers and nothing else.
class InMemoryLoginProviders : public zel::ObjectFactory
{
public:
    explicit InMemoryLoginProviders(AccountManager *accounts)
        : m_accounts(accounts)
    {
    }
    QObject *create(const QMetaObject *metaObject, QObject *parent) override
    {
        if (metaObject == &FileLoginProvider::staticMetaObject)
            return new FileLoginProvider(parent, m_accounts);
        if (metaObject == &MemoryLoginProvider::staticMetaObject)
            return new MemoryLoginProvider(parent, m_accounts);
        return nullptr;
    }

private:
    AccountManager *m_accounts;
};

class Refused : public zel::ObjectFactory
{
public:
    QObject *create(const QMetaObject *, QObject *) override { return nullptr; }
};

struct Fixture
{
    Fixture()
    {
        factories.registerFactory(LoginProvider::staticMetaObject.metaType().id(),
                                  new InMemoryLoginProviders(&accounts));
        factories.registerFactory(AuditLogProvider::staticMetaObject.metaType().id(), new Refused);
        factories.registerFactory(zel::PersistenceProvider::staticMetaObject.metaType().id(),
                                  new Refused);
    }

    QTemporaryDir dir;
    stest::ScriptFixture scripts;
    zel::HistoryManager history { nullptr, &scripts.context };
    UserSettings settings;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    // One of each for the whole run: each adds itself to every later script engine.
    AccountManager accounts { nullptr, &history, &settings };
    Config config { nullptr, &accounts, &persistence, &factories };
};

Fixture *s_fixture = nullptr;

QJsonObject state()
{
    zel::JsonContext context(&s_fixture->factories);
    return s_fixture->config.toJson(&context).toObject();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    s_fixture = new Fixture;
    fuzz::check(FileLoginProvider::jsonPath().startsWith(QDir::homePath()), Program,
                "the users file is in the run's home");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = s_fixture->dir.filePath(QStringLiteral("config.json"));
    const QString saved = s_fixture->dir.filePath(QStringLiteral("saved.json"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const QJsonObject before = state();
    s_fixture->config.loadFromFile(input);
    const QJsonObject first = state();
    if (!QJsonDocument::fromJson(
             QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
             .isObject())
        fuzz::check(first == before, Program, "a file that is no JSON object changes nothing");

    s_fixture->config.saveToFile(saved);
    s_fixture->config.loadFromFile(saved);
    fuzz::check(state() == first, Program,
                "the configuration read, saved and read again is the same");
    return 0;
}
