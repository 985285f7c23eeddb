/*
 * Loads the vendor library and fills a table of function pointers from it. The first instance()
 * call builds the table: it takes the path from libraryPath(), loads the file and resolves the
 * names, and sets loaded only if all of that worked. Callers must test loaded before they use an
 * entry point. The path is guarded by a mutex because it may be set and read on different threads.
 */
#include "zel/drivers/dens/libschremote.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

namespace zel {

namespace {

QMutex s_pathMutex;
QString s_path;

} // namespace

void LibSchremote::setLibraryPath(const QString &path)
{
    const QMutexLocker locker(&s_pathMutex);
    s_path = path;
}

QString LibSchremote::libraryPath()
{
    const QMutexLocker locker(&s_pathMutex);
    // An empty path means none was set, so setLibraryPath() with an empty string restores the
    // default beside the program.
    if (!s_path.isEmpty())
        return s_path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libschremote.so"));
}

const LibSchremote &LibSchremote::instance()
{
    static const LibSchremote s_instance;
    return s_instance;
}

LibSchremote::LibSchremote()
{
    const QString path = libraryPath();
    // Deliberately not deleted: the entry points stay valid for the life of the process.
    auto *library = new QLibrary;
    bool opened = false;
    if (!QFileInfo(path).isAbsolute()) {
        qWarning().noquote() << "[vaporizer] Could not load LibSchremote:" << path
                             << "is not an absolute path";
    } else {
        library->setFileName(path);
        opened = library->load();
        if (!opened)
            qWarning().noquote() << "[vaporizer] Could not load LibSchremote:"
                                 << library->errorString();
    }

    if (opened) {
        // In table order, stopping at the first name that is missing.
        const auto resolve = [library](auto &entry, const char *name) {
            // The parameter is a reference to a pointer member; the cast needs the plain pointer
            // type, hence the removed reference.
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
                    library->resolve(name));
            return entry != nullptr;
        };
        // When a name is missing, the entries before it are set and those after it stay null, so
        // one non-null pointer does not prove the table complete.
        loaded = resolve(version, "sr_version") && resolve(openEth, "sr_open_eth")
                && resolve(close, "sr_close") && resolve(i2cEnable, "sr_i2c_enable")
                && resolve(i2cDisable, "sr_i2c_disable")
                && resolve(i2cReadArr, "sr_i2c_read_arr")
                && resolve(i2cWriteArr, "sr_i2c_write_arr")
                && resolve(pinSetup, "sr_pin_setup") && resolve(errorInfo, "sr_error_info")
                && resolve(nop, "sr_nop");
    }

    if (loaded) {
        // The major number is in bits 8 to 15 and the minor in bits 0 to 7: 0x0203 is logged as
        // 2.3.
        const int v = version();
        qDebug().noquote().nospace()
                << "[vaporizer] LibSchremote " << ((v >> 8) & 0xff) << "." << (v & 0xff);
    } else {
        qDebug() << "[vaporizer] Failed to initialize LibSchremote";
    }
}

QString LibSchremote::lastError(void *device) const
{
    // Works with an incomplete table too: a null entry point or a null text gives an empty string.
    const char *text = errorInfo ? errorInfo(device) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace zel
