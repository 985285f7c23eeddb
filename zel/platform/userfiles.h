#pragma once

#include "zel_platform_export.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace zel {

// What a program running as root for another user (started through pkexec, PKEXEC_UID) makes,
// changes or reads in folders that user can change. While such a program runs ("guarded"), no
// symbolic link the user could have planted is followed: a path is walked one component at a
// time, each opened from the folder above without following links (only a link owned by root,
// in a folder no one but root can change, is followed, as the system's own links are); a new
// file gets a fresh name in its folder, its owner and mode are set on its descriptor and only
// then is it renamed into place; a link where a file or folder is expected is refused with
// "<path> is a symbolic link; not written" (or "not read"). Files and folders made belong to the
// invoking user, or stay root's when PKEXEC_UID names no user. Unguarded these are the plain
// file operations the programs have always used. Safe from any thread.
class ZEL_PLATFORM_EXPORT UserFiles
{
public:
    // Whether this process runs as root on behalf of another user.
    static bool guarded();

    // The folder `path` and any missing folder above it; `path` itself gets `mode` when it is
    // made here (unguarded, so does every folder above it made here). An existing folder is
    // left as it is.
    static bool makeFolder(const QString &path, QFileDevice::Permissions mode, QString *error);
    // An empty file with `mode` at `path`, unless a file is there already.
    static bool createEmpty(const QString &path, QFileDevice::Permissions mode, QString *error);
    // `data` as the whole content of `path` with `mode`, the old file replaced in one step. Its
    // folder must exist.
    static bool write(const QString &path, const QByteArray &data, QFileDevice::Permissions mode,
                      QString *error);
    // Takes the permissions `removed` away from the folder `path`.
    static bool restrictFolder(const QString &path, QFileDevice::Permissions removed,
                               QString *error);
    // The content of the file `path`. False with an empty `error` when there is no such file.
    static bool read(const QString &path, QByteArray *data, QString *error);

    // Guarded: this thread opens and creates files with the invoking user's rights from now on
    // (its file-system ids; the process's other threads keep root's). For a thread that hands
    // paths to a library which opens them itself (SQLite), so that a link planted on one of
    // them reaches nothing the user could not reach (a PKEXEC_UID that names no user: that uid,
    // in no group). Nothing happens unguarded.
    static void actAsInvokingUserOnThisThread();
};

} // namespace zel
