// Feeds bytes to the users file reader: the bytes are "users.json" when a file login provider
// is made. Besides the sanitizers' findings, a broken promise of the reader aborts the run:
// - the roles and users read, saved and read again are the same roles and users;
// - what is saved is a JSON object;
// - a file that could not be read is kept, byte for byte, as a copy before the first save.

#include "fuzzsupport.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/settings/usersettings.h"
#include "tests/core/scripttestsupport.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

constexpr const char *Program = "fuzz_usersfile";

struct Fixture
{
    stest::ScriptFixture scripts;
    zel::HistoryManager history { nullptr, &scripts.context };
    UserSettings settings;
    // One manager for the whole run: each one adds itself to every later script engine.
    AccountManager accounts { nullptr, &history, &settings };
};

Fixture *s_fixture = nullptr;
QString s_path;

QJsonObject state(const FileLoginProvider &provider)
{
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    return QJsonObject { { "roles", provider.roles()->toJson(&context) },
                         { "users", provider.users()->toJson(&context) } };
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList copies()
{
    return QFileInfo(s_path).dir().entryList({ QStringLiteral("users.json.corrupt-*") },
                                             QDir::Files);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    s_fixture = new Fixture;
    s_fixture->accounts.setInitialPasswordHash(
        QByteArrayLiteral("$2b$04$abcdefghijklmnopqrstuu5ZPDqhkQG3TjlpNUxLe0Q4Hw5FikVDO"));
    s_path = FileLoginProvider::jsonPath();
    fuzz::check(s_path.startsWith(QDir::homePath()), Program,
                "the users file is in the run's home");
    QDir().mkpath(QFileInfo(s_path).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &copy : copies())
        QFile::remove(QFileInfo(s_path).dir().filePath(copy));
    {
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(input);
    }

    QJsonObject first;
    {
        FileLoginProvider provider(nullptr, &s_fixture->accounts);
        first = state(provider);
        QMetaObject::invokeMethod(&provider, "saveDb", Qt::DirectConnection);
    }
    const QByteArray saved = contents(s_path);
    fuzz::check(QJsonDocument::fromJson(saved).isObject(), Program,
                "the users file is saved as a JSON object");
    const QStringList kept = copies();
    if (!kept.isEmpty()) {
        fuzz::check(kept.size() == 1, Program, "an unreadable file is kept once");
        fuzz::check(contents(QFileInfo(s_path).dir().filePath(kept.first())) == input, Program,
                    "an unreadable file is kept as it was");
    }

    FileLoginProvider again(nullptr, &s_fixture->accounts);
    fuzz::check(state(again) == first, Program,
                "the roles and users read, saved and read again are the same");
    return 0;
}
