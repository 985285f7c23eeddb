// Feeds bytes to the project load pass: the bytes are a project archive that the project
// manager opens and loads, as File > Open does, within an archive budget of 16 MiB; the entries
// of the parts the main window handles are read on the load signals, as its handlers do, and
// written back by the save that follows, which is read again. Besides the sanitizers' findings,
// a broken promise aborts the run:
// - every entry of the archive kept unread by the project manager reads back from the saved
//   archive as it read from the first, and every handler's entry as the handler read it: the
//   handler's entry takes the place of the archive's entries whose names differ from it in ASCII
//   case alone (only one of them was ever read, as an archive finds a name in either case);
// - an archive loads only within the budget: its entries together take no more.

#include "fuzzsupport.h"

#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "app/core/project/zipstorage.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr const char *Program = "fuzz_projectzip";

// The entries the main window's handlers read; the others of an archive are kept unread.
const QStringList Handled = {
    QStringLiteral("units.json"),      QStringLiteral("project.json"),
    QStringLiteral("context.json"),    QStringLiteral("programs.json"),
    QStringLiteral("userconfig.json"), QStringLiteral("historymanager.json"),
};

constexpr int BudgetMiB = 16;

struct Fixture
{
    QTemporaryDir dir;
    ProjectManager projects;
    QMap<QString, QByteArray> read;
};

Fixture *s_fixture = nullptr;

// Every handler writes its entry back, as the main window's do, also when it read nothing.
QMap<QString, QByteArray> readHandled(ProjectStorage *storage)
{
    QMap<QString, QByteArray> entries;
    for (const QString &name : Handled)
        entries.insert(name, storage->read(name));
    return entries;
}

// What reading each of the names gives, from the archive's entries when no names are given.
// Archives find an entry regardless of ASCII case.
QMap<QString, QByteArray> readEntries(const QString &path, QStringList names = {})
{
    Zip zip;
    zip.setReadBudget(qint64(BudgetMiB) << 20);
    QMap<QString, QByteArray> entries;
    if (!zip.open(path, Zip::READ))
        return entries;
    const bool all = names.isEmpty();
    if (all)
        names = zip.entryNames();
    qint64 total = 0;
    QSet<QString> counted;
    for (const QString &name : std::as_const(names)) {
        const QByteArray data = zip.read(name);
        if (!counted.contains(name.toLower()))
            total += data.size();
        counted.insert(name.toLower());
        entries.insert(name, data);
    }
    // Each entry once: what an archive opened within the budget holds fits in it.
    if (all)
        fuzz::check(total <= (qint64(BudgetMiB) << 20), Program,
                    "the entries of an archive opened within the budget take no more");
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    s_fixture = new Fixture;
    ProjectManager &projects = s_fixture->projects;
    projects.setShouldSave(false);
    projects.setArchiveBudget(BudgetMiB);
    QObject::connect(&projects, &ProjectManager::clear, [] { s_fixture->read.clear(); });
    QObject::connect(&projects, &ProjectManager::loadFromZip,
                     [](ProjectStorage *storage) { s_fixture->read = readHandled(storage); });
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
    const QMap<QString, QByteArray> handled = s_fixture->read;
    const QMap<QString, QByteArray> first = readEntries(input);
    if (!projects.saveProjectToZip(saved))
        return 0;
    QMap<QString, QByteArray> expected = handled;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        if (!handled.contains(ProjectStorage::foldedName(it.key())))
            expected.insert(it.key(), it.value());
    }
    const QMap<QString, QByteArray> again = readEntries(saved, expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (again.value(it.key()) != it.value())
            std::fprintf(stderr, "entry \"%s\": %lld bytes, %lld read back (%s)\n",
                         qPrintable(it.key()), qlonglong(it.value().size()),
                         qlonglong(again.value(it.key()).size()),
                         again.value(it.key()).isNull() ? "none" : "an entry");
        fuzz::check(again.value(it.key()) == it.value(), Program,
                    "every entry reads back from the saved archive as it was read");
    }
    projects.setShouldSave(false);
    return 0;
}
