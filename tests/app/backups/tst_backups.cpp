#include "app/core/project/projectmanager.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using zel::File;

// Timed backups of the project manager and their thinning, on real files whose modification
// times are set, under a temporary HOME, with the time base's test clock as "now".
class tst_Backups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fortyDaysOfTenMinuteBackups();
    void baseNames_data();
    void baseNames();

private:
    QString folder() const { return m_home->path() + "/Documents/ZEL Project Backups"; }
    // An old backup of `baseName` made at `time`, with that modification time.
    QString makeBackupFile(const QString &baseName, const QDateTime &time,
                           const QString &name = QString());
    // Backs up a pending change of the project at `projectPath`.
    void backUp(const QString &projectPath);
    // The backups of `baseName` in the folder, oldest first.
    QList<QDateTime> backupsOf(const QString &baseName) const;

    std::unique_ptr<QTemporaryDir> m_home;
    QDateTime m_now;
};

void tst_Backups::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
    QVERIFY(QDir().mkpath(folder()));
    m_now = QDateTime(QDate(2025, 3, 2), QTime(14, 5, 9));
    const double seconds = double(m_now.toSecsSinceEpoch());
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

void tst_Backups::cleanup()
{
    zel::TimeBase::resetTestClock();
}

QString tst_Backups::makeBackupFile(const QString &baseName, const QDateTime &time,
                                    const QString &name)
{
    const QString path
        = folder() + '/' + (name.isEmpty() ? File::backupName(baseName, ".zelp", time) : name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        qFatal("Cannot make %s", qPrintable(path));
    return path;
}

void tst_Backups::backUp(const QString &projectPath)
{
    ProjectManager manager;
    manager.setActiveProjectPath(projectPath);
    manager.setShouldSave();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
    QVERIFY(manager.makeBackup());
}

QList<QDateTime> tst_Backups::backupsOf(const QString &baseName) const
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(baseName) + "\\.\\d{8}_\\d{6}\\.zelp"));
    QList<QDateTime> times;
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files);
    for (const QFileInfo &info : files) {
        if (pattern.match(info.fileName()).hasMatch())
            times << info.lastModified();
    }
    std::sort(times.begin(), times.end());
    return times;
}

void tst_Backups::fortyDaysOfTenMinuteBackups()
{
    // 40 days of backups every 10 minutes, three that are more than a year old, and files that
    // only look like backups of the project.
    for (int days : { 400, 380, 366 })
        makeBackupFile("Reactor", m_now.addDays(-days));
    const int count = 40 * 24 * 6;
    for (int i = 1; i <= count; ++i)
        makeBackupFile("Reactor", m_now.addSecs(-600LL * i));
    const QDateTime ancient = m_now.addYears(-2);
    const QStringList lookalikes = {
        "Reactor.20230101_1200.zelp", "Reactor.20230101_120000.zelp.bak",
        "Reactor-20230101_120000.zelp", "reactor.20230101_120000.zelp",
        "Reactor.A.20230101_120000.zelp", "Reactor.2023010a_120000.zelp",
    };
    for (const QString &name : lookalikes)
        makeBackupFile(QString(), ancient, name);

    backUp(m_home->path() + "/projects/Reactor.zelp");

    QVERIFY(QFile::exists(folder() + "/Reactor.20250302_140509.zelp"));
    for (const QString &name : lookalikes)
        QVERIFY2(QFile::exists(folder() + '/' + name), qPrintable(name));

    const QList<QDateTime> kept = backupsOf("Reactor");
    const QDateTime dayAgo = m_now.addDays(-1);
    const QDateTime weekAgo = m_now.addDays(-7);
    const QDateTime monthAgo = m_now.addDays(-30);
    QVERIFY(kept.first() >= m_now.addYears(-1));
    // Every backup of the last 24 hours, the new one included.
    QCOMPARE(std::count_if(kept.begin(), kept.end(), [&](const QDateTime &t) { return t >= dayAgo; }),
             144 + 1);
    // Older ones thin out with age, but no more than the rule asks: within each band the gap
    // between two kept backups is at least the band's spacing and less than spacing + 10 min.
    constexpr qint64 hour = 3600000;
    constexpr qint64 tenMinutes = 600000;
    int checked = 0;
    for (qsizetype i = 1; i < kept.size(); ++i) {
        const QDateTime &previous = kept.at(i - 1);
        const QDateTime &t = kept.at(i);
        const qint64 gap = previous.msecsTo(t);
        qint64 spacing = 0;
        if (previous < monthAgo && t < monthAgo)
            spacing = 7 * 24 * hour;
        else if (previous >= monthAgo && t < weekAgo)
            spacing = 24 * hour;
        else if (previous >= weekAgo && t < dayAgo)
            spacing = hour;
        if (spacing == 0)
            continue;
        QVERIFY2(gap >= spacing && gap < spacing + tenMinutes,
                 qPrintable(QString("%1 after %2: %3 ms")
                                    .arg(t.toString(Qt::ISODate), previous.toString(Qt::ISODate))
                                    .arg(gap)));
        ++checked;
    }
    // Days 2-7 hourly, days 8-30 daily, the ten days before weekly.
    QVERIFY2(checked >= 6 * 24 - 2 + 22 + 1, qPrintable(QString::number(checked)));
}

void tst_Backups::baseNames_data()
{
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("otherBaseName");
    QTest::newRow("dotted name") << "Reactor.A.zelp" << "Reactor.A" << "Reactor";
    QTest::newRow("prefix of a dotted name") << "Reactor.zelp" << "Reactor" << "Reactor.A";
    QTest::newRow("no extension") << "Reactor" << "Reactor" << "Reactor.zelp";
    QTest::newRow("untitled") << "" << "New Project" << "New Project.A";
}

void tst_Backups::baseNames()
{
    QFETCH(QString, projectFile);
    QFETCH(QString, baseName);
    QFETCH(QString, otherBaseName);
    // Six backups ten minutes apart, three days old, of each base name: the project's own are
    // thinned to one, the other name's are left alone.
    for (int i = 0; i < 6; ++i) {
        makeBackupFile(baseName, m_now.addDays(-3).addSecs(600 * i));
        makeBackupFile(otherBaseName, m_now.addDays(-3).addSecs(600 * i));
    }
    backUp(projectFile.isEmpty() ? QString() : m_home->path() + "/projects/" + projectFile);

    QVERIFY(QFile::exists(folder() + '/' + baseName + ".20250302_140509.zelp"));
    QCOMPARE(backupsOf(baseName).size(), 2);
    QCOMPARE(backupsOf(otherBaseName).size(), 6);
}

QTEST_GUILESS_MAIN(tst_Backups)

#include "tst_backups.moc"
