// Feeds bytes to the project load pass: the bytes are a project archive that the project
// manager opens and loads, as File > Open does; the entries of the project's parts are read by
// handlers on the load signals, as the main window's are, and written back unchanged by the
// save that follows, which is read again. Besides the sanitizers' findings, a broken promise
// aborts the run:
// - the archive saved after a load reads back, entry for entry, as the first read gave it;
// - no entry read is larger than the archive's own size limit.

#include "fuzzsupport.h"

#include "app/core/projectmanager.h"
#include "app/core/projectstorage.h"
#include "app/core/zipstorage.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace {

constexpr const char *Program = "fuzz_projectzip";

// The entries the parts of a project keep, and a picture's.
const QStringList Entries = {
    QStringLiteral("units.json"),
    QStringLiteral("project.json"),
    QStringLiteral("context.json"),
    QStringLiteral("programs.json"),
    QStringLiteral("dashboard.json"),
    QStringLiteral("flowsheetV2.json"),
    QStringLiteral("flowsheet.json"),
    QStringLiteral("userconfig.json"),
    QStringLiteral("historymanager.json"),
    QStringLiteral("a.json"),
    QStringLiteral("b.json"),
    QStringLiteral("logo.png"),
};

struct Fixture
{
    QTemporaryDir dir;
    ProjectManager projects;
    QMap<QString, QByteArray> read;
};

Fixture *s_fixture = nullptr;

QMap<QString, QByteArray> readAll(ProjectStorage *storage)
{
    QMap<QString, QByteArray> entries;
    for (const QString &name : Entries) {
        const QByteArray data = storage->read(name);
        fuzz::check(data.size() <= Zip::MaxSize, Program, "no entry read is beyond the limit");
        if (!data.isEmpty())
            entries.insert(name, data);
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    s_fixture = new Fixture;
    ProjectManager &projects = s_fixture->projects;
    projects.setShouldSave(false);
    QObject::connect(&projects, &ProjectManager::clear, [] { s_fixture->read.clear(); });
    QObject::connect(&projects, &ProjectManager::loadFromZip,
                     [](ProjectStorage *storage) { s_fixture->read = readAll(storage); });
    QObject::connect(&projects, &ProjectManager::saveToZip, [](ProjectStorage *storage) {
        for (auto it = s_fixture->read.cbegin(); it != s_fixture->read.cend(); ++it)
            storage->write(it.key(), it.value());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = s_fixture->dir.filePath(QStringLiteral("input.zelp"));
    const QString saved = s_fixture->dir.filePath(QStringLiteral("saved.zelp"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ProjectManager &projects = s_fixture->projects;
    projects.setShouldSave(false);
    if (projects.loadProjectFromZip(input) != ProjectManager::LoadOk)
        return 0;
    const QMap<QString, QByteArray> first = s_fixture->read;
    if (!projects.saveProjectToZip(saved))
        return 0;
    Zip zip;
    fuzz::check(zip.open(saved, Zip::READ), Program, "a saved archive opens");
    fuzz::check(readAll(&zip) == first, Program,
                "the archive saved after a load reads back as the first read gave it");
    projects.setShouldSave(false);
    return 0;
}
