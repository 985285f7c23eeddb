/*
 * Keeps roles and users in memory through the base class and mirrors them in one JSON file.
 * Construction loads that file, or builds default accounts when it holds no JSON object, and
 * connects saving only afterwards. The overridden changes go through saved(), which takes a
 * snapshot, lets the base class make the change and puts the snapshot back if the save it set off
 * failed. m_saveFailed carries that result from saveDb to saved(), which relies on databaseChanged
 * being delivered within the change call. m_keepUnreadable makes the next save copy a file that
 * could not be read before replacing it.
 */
#include "app/core/accounts/fileloginprovider.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/loginrecords.h"
#include "zel/platform/userfiles.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSaveFile>
#include <QSet>

#include <array>

namespace {

const zel::JsonTypeRegistration<FileLoginProvider> s_type(QStringLiteral("FileLoginProvider"));

const QString RolesKey = QStringLiteral("roles");
const QString UsersKey = QStringLiteral("users");

// Matches no password: what the default users get while the installation names no initial one.
const QByteArray UnusableHash = QByteArrayLiteral("!");

QFuture<LoginOutcome> failed(const QString &error)
{
    QPromise<LoginOutcome> promise;
    promise.start();
    promise.addResult(LoginOutcome::failure(error));
    promise.finish();
    return promise.future();
}

// The rights are given in the order of the setters below: grant privileges, hardware
// configuration, manual control, programs, dashboard, global settings. The role has no parent yet;
// the caller passes it to the role list.
Role *newRole(const QString &name, const std::array<bool, 6> &rights)
{
    auto *role = new Role;
    role->setName(name);
    role->setGrantPrivileges(rights[0]);
    role->setHardwareConfiguration(rights[1]);
    role->setManualControl(rights[2]);
    role->setEditPrograms(rights[3]);
    role->setEditDashboard(rights[4]);
    role->setEditGlobalSettings(rights[5]);
    return role;
}

} // namespace

FileLoginProvider::FileLoginProvider(QObject *parent, AccountManager *accountManager)
    : MemoryLoginProvider(parent, accountManager)
{
    loadDb();
    setReady(true);
    // Connected after loadDb, so loading does not write the file back, and default accounts stay
    // in memory until the first later change saves them.
    connect(this, &MemoryLoginProvider::databaseChanged, this, &FileLoginProvider::saveDb);
}

QString FileLoginProvider::jsonPath()
{
    // The file sits in a ZEL folder beside the program's own configuration folder: a configuration
    // path of /home/me/.config/App gives /home/me/.config/ZEL/users.json. cleanPath resolves the
    // ".." in the text, without looking at the disk.
    return QDir::cleanPath(zel::File::appConfigPath() + QStringLiteral("/../ZEL/users.json"));
}

void FileLoginProvider::loadDb()
{
    const QString path = jsonPath();
    qDebug().noquote() << "FileLoginProvider::loadDb" << "Loading" << path;
    const QFileInfo info(path);
    QJsonValue json;
    // Whether the file is left alone: the elevated program reads no link in its place.
    bool refused = false;
    // In this case json stays null, so the default users are created; as the path is no regular
    // file, neither the copy nor the notice below applies.
    if (info.isDir()) {
        qWarning().noquote() << "[fileloginprovider]" << path << "is a folder, not a users file";
    } else if (zel::UserFiles::guarded()) {
        QByteArray text;
        QString problem;
        // A false result with an empty problem is passed over quietly and leads to the default
        // users; only a stated problem counts as a refusal.
        if (zel::UserFiles::read(path, &text, &problem)) {
            const QJsonDocument document = QJsonDocument::fromJson(text);
            // Text that does not parse, or whose top level is an array, becomes null and is
            // treated as unreadable below.
            json = document.isObject() ? QJsonValue(document.object()) : QJsonValue();
        } else if (!problem.isEmpty()) {
            qWarning().noquote() << "[fileloginprovider]" << problem;
            refused = true;
        }
    } else {
        json = zel::File::loadJson(path);
    }

    const QJsonObject object = json.toObject();
    // A missing key is accepted, a key of the wrong type is not. {"roles": []} is readable;
    // {"users": 5} is not, so a copy is kept before the next save, yet being an object it still
    // goes on to restore().
    const bool readable = json.isObject()
            && (!object.contains(RolesKey) || object.value(RolesKey).isArray())
            && (!object.contains(UsersKey) || object.value(UsersKey).isArray());
    if (!readable && !refused && info.isFile() && info.size() > 0) {
        qWarning().noquote() << "[fileloginprovider] Could not read the user database" << path
                             << "; it is kept as a copy before it is next saved";
        m_keepUnreadable = true;
    }
    if (!json.isObject()) {
        // An empty file is what a write cut short leaves: its accounts are lost as surely as
        // those of a garbled one, though there is nothing to keep.
        const bool lost = !refused && info.isFile();
        if (lost && info.size() == 0)
            qWarning().noquote() << "[fileloginprovider] The user database" << path
                                 << "is empty";
        if (lost) {
            qWarning().noquote() << "[fileloginprovider] The default users are back with the"
                                 << "initial password; each must set a new one at its first"
                                 << "login";
            m_loginNotice = tr("The users file could not be read: the default accounts are "
                               "back, and each must set a new password at its first login.");
        }
        qDebug().noquote() << "FileLoginProvider::loadDb" << "Creating default users";
        createDefaults(lost);
        return;
    }
    restore(object);
    warnDuplicates();
}

void FileLoginProvider::warnDuplicates()
{
    // Only the first record of a name is used; the others stay in the file untouched.
    const auto check = [](zel::ObjectListModel *list, const char *kind, auto nameOf) {
        // Warns from the second occurrence on: for the names a, b, a only the last record is
        // reported.
        QSet<QString> names;
        for (QObject *object : list->objects()) {
            const QString name = nameOf(object);
            if (names.contains(name))
                qWarning().noquote() << "[fileloginprovider] Duplicate" << kind << name
                                     << "in the user database; only the first is used";
            names.insert(name);
        }
    };
    // The lists hold plain QObjects, so the casts rely on roles() containing nothing but Role
    // objects and users() nothing but User objects.
    check(roles(), "role", [](QObject *o) { return static_cast<Role *>(o)->name(); });
    check(users(), "user", [](QObject *o) { return static_cast<User *>(o)->name(); });
}

void FileLoginProvider::restore(const QJsonObject &json)
{
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    // Users first: they refer to the roles about to be replaced.
    users()->clear();
    // Roles are read back before users, so that the role a user record refers to is there when the
    // record is read.
    roles()->fromJson(json.value(RolesKey), &context);
    users()->fromJson(json.value(UsersKey), &context);
}

QJsonObject FileLoginProvider::snapshot()
{
    // The same form serves as the file's content and as saved()'s rollback copy, so a field that
    // the records leave out of their JSON is lost in both.
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    QJsonObject json;
    json.insert(RolesKey, roles()->toJson(&context));
    json.insert(UsersKey, users()->toJson(&context));
    return json;
}

void FileLoginProvider::createDefaults(bool forcePwChange)
{
    Role *admin = newRole(QStringLiteral("admin"), { true, true, true, true, true, true });
    Role *user = newRole(QStringLiteral("user"), { false, false, true, true, true, true });
    Role *guest = newRole(QStringLiteral("guest"), { false, false, false, false, false, false });
    roles()->append(admin);
    roles()->append(user);
    roles()->append(guest);

    // The three default users share this one hash.
    QByteArray hash = accountManager()->initialPasswordHash();
    if (hash.isEmpty()) {
        qWarning() << "[fileloginprovider] No initial password configured; default users cannot "
                      "log in";
        hash = UnusableHash;
    }
    // One user per role, bearing the role's name. The records point at the Role objects, which are
    // already in the list by now.
    for (Role *role : { admin, user, guest }) {
        auto *record = new User;
        record->setName(role->name());
        record->setRole(role);
        record->setPasswordHash(hash);
        record->setForcePwChange(forcePwChange);
        users()->append(record);
    }
}

bool FileLoginProvider::keepUnreadableFile()
{
    const QString path = jsonPath();
    // The UTC time down to the millisecond keeps copies of different failures apart; QFile::copy
    // does not overwrite an existing file.
    const QString copy = path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzzZ"));
    bool kept = false;
    if (zel::UserFiles::guarded()) {
        QByteArray text;
        QString problem;
        // In guarded mode the text is read and written anew through UserFiles, readable by its
        // owner only, instead of being copied by path.
        kept = zel::UserFiles::read(path, &text, &problem)
                && zel::UserFiles::write(copy, text, QFile::ReadOwner | QFile::WriteOwner,
                                         &problem);
        if (!problem.isEmpty())
            qWarning().noquote() << "[fileloginprovider]" << problem;
    } else {
        kept = QFile::copy(path, copy);
    }
    if (!kept) {
        qWarning().noquote() << "[fileloginprovider] Could not keep the unreadable user database"
                             << path << "as" << copy;
        return false;
    }
    qWarning().noquote() << "[fileloginprovider] Kept the unreadable user database as" << copy;
    // Cleared only once the copy exists. After a failure the flag stays set, so the next save
    // tries the copy again before it replaces the file.
    m_keepUnreadable = false;
    return true;
}

void FileLoginProvider::keepFolderPrivate(const QString &folder)
{
    // The folder often exists before the first save (the program's settings and crash text
    // share it), made with the usual mode; the hashes must not be listed or reached by others.
    const QFileDevice::Permissions owner
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (zel::UserFiles::guarded()) {
        QString problem;
        if (!zel::UserFiles::restrictFolder(folder, others, &problem))
            qWarning().noquote() << "[fileloginprovider]" << problem;
        return;
    }
    const QFileDevice::Permissions current = QFile::permissions(folder);
    // A folder already closed to others is left alone. A mode of 755 has group and other bits set
    // and becomes 700 below; a mode of 700 returns here.
    if (!(current & others))
        return;
    // The owner's three bits are added as well, since the owner needs them to reach and replace
    // the file. A failure only warns, and the save goes on.
    if (!QFile::setPermissions(folder, (current & ~others) | owner))
        qWarning().noquote() << "[fileloginprovider] Could not make the folder of the user"
                             << "database private to its owner:" << folder;
}

void FileLoginProvider::saveDb()
{
    const QString path = jsonPath();
    // Records the failure for saved(); as a slot, saveDb has no result of its own to return.
    const auto fail = [&]() {
        qWarning().noquote() << "[fileloginprovider] Could not save user database" << path;
        m_saveFailed = true;
    };
    // Must come before the write, which replaces the unreadable content. If the copy fails the
    // save is given up, so that content is still on disk.
    if (m_keepUnreadable && !keepUnreadableFile())
        return fail();

    const QString folder = QFileInfo(path).absolutePath();
    QString problem;
    if (!QFileInfo(folder).isDir()) {
        // Folders made by the elevated configuration program belong to the user it runs for,
        // or that user could not save the users file afterwards. Only the owner may read the
        // hashes.
        if (!zel::UserFiles::makeFolder(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
                                        &problem)) {
            qWarning().noquote() << "[fileloginprovider]" << problem;
            return fail();
        }
    } else {
        keepFolderPrivate(folder);
    }
    if (!zel::UserFiles::write(path, QJsonDocument(snapshot()).toJson(QJsonDocument::Indented),
                               QFile::ReadOwner | QFile::WriteOwner, &problem)) {
        qWarning().noquote() << "[fileloginprovider]" << problem;
        return fail();
    }
    qDebug().noquote() << "[fileloginprovider] Saved to " + path;
}

QFuture<LoginOutcome> FileLoginProvider::saved(
        const std::function<QFuture<LoginOutcome>()> &change)
{
    const QJsonObject before = snapshot();
    // A save set off outside saved() may have left the flag set; without the reset, that old
    // failure would undo this change.
    m_saveFailed = false;
    QFuture<LoginOutcome> outcome = change();
    // Also the way out when the base class refused the change: no save failed, so its own outcome
    // is passed on.
    if (!m_saveFailed)
        return outcome;
    m_saveFailed = false;
    // Memory goes back to what it was before the change, so it does not hold accounts the file
    // lacks. The records are rebuilt from JSON, so pointers to earlier Role and User objects must
    // not be kept across a change.
    restore(before);
    return failed(QStringLiteral("Could not save user database"));
}

QFuture<LoginOutcome> FileLoginProvider::addUser(UserProxy *user)
{
    // Capturing by reference works here and in the overrides below because saved() calls the
    // function before it returns.
    return saved([&] { return MemoryLoginProvider::addUser(user); });
}

QFuture<LoginOutcome> FileLoginProvider::removeUser(const QString &userName)
{
    return saved([&] { return MemoryLoginProvider::removeUser(userName); });
}

QFuture<LoginOutcome> FileLoginProvider::addRole(RoleProxy *role)
{
    return saved([&] { return MemoryLoginProvider::addRole(role); });
}

QFuture<LoginOutcome> FileLoginProvider::removeRole(const QString &roleName)
{
    return saved([&] { return MemoryLoginProvider::removeRole(roleName); });
}

QFuture<LoginOutcome> FileLoginProvider::changePassword(const QString &userName,
                                                        const QString &currentPassword,
                                                        const QString &newPassword)
{
    return saved([&] {
        return MemoryLoginProvider::changePassword(userName, currentPassword, newPassword);
    });
}

QFuture<LoginOutcome> FileLoginProvider::storeUser(UserProxy *user)
{
    return saved([&] { return MemoryLoginProvider::storeUser(user); });
}

QFuture<LoginOutcome> FileLoginProvider::storeRole(RoleProxy *role)
{
    return saved([&] { return MemoryLoginProvider::storeRole(role); });
}

FileLoginProviderConstants::FileLoginProviderConstants(QObject *parent)
    : QObject(parent)
{
}
