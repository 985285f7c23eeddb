#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtTest/QtTest>

using zel::JsonTypeMapper;

// The table of serialised type names checked in under tests/data: every stored document depends
// on it, so each registration the program makes must agree with its row. Each row names the module
// that registers it; a row of a module the table counts as built fails when it is missing, a row
// of any other module is reported as pending.

namespace {

struct Row
{
    QString name;
    QString className;
    bool alias = false;
    QString module;
};

struct Table
{
    QList<Row> rows;
    QSet<QString> builtModules;
};

Table loadTable(QString *error)
{
    QFile file(QStringLiteral(ZEL_TEST_DATA_DIR "/typenames.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = file.errorString();
        return {};
    }
    Table table;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.first() == QLatin1String("@built")) {
            for (const QString &module : fields.mid(1))
                table.builtModules.insert(module);
            continue;
        }
        if (fields.size() != 4
            || (fields.at(2) != QLatin1String("primary")
                && fields.at(2) != QLatin1String("alias"))) {
            *error = QStringLiteral("line %1 is not name<TAB>class<TAB>primary|alias<TAB>module: %2")
                         .arg(lineNumber)
                         .arg(line);
            return {};
        }
        table.rows.append(
                { fields.at(0), fields.at(1), fields.at(2) == QLatin1String("alias"), fields.at(3) });
    }
    return table;
}

QSet<QString> moduleSet(const char *spaceSeparated)
{
    const QStringList modules
        = QString::fromLatin1(spaceSeparated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(modules.cbegin(), modules.cend());
}

// Looks a name up without the mapper's warning: a missing row is reported by the test itself.
const QMetaObject *lookUpQuietly(const QString &name)
{
    static const QtMessageHandler quiet
        = [](QtMsgType, const QMessageLogContext &, const QString &) {};
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    const QMetaObject *metaObject = JsonTypeMapper::instance()->typeMetaObject(name);
    qInstallMessageHandler(previous);
    return metaObject;
}

} // namespace

class tst_TypeNameTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tableIsWellFormed();
    void registrationMatchesRow_data();
    void registrationMatchesRow();
    void nearMissNamesAreNotRegistered_data();
    void nearMissNamesAreNotRegistered();
    void reportCoverage();

private:
    QList<Row> m_rows;
    QSet<QString> m_builtModules;
};

void tst_TypeNameTable::initTestCase()
{
    QString error;
    const Table table = loadTable(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_rows = table.rows;
    m_builtModules = table.builtModules;
    QVERIFY(JsonTypeMapper::instance());
}

void tst_TypeNameTable::tableIsWellFormed()
{
    QCOMPARE(m_rows.size(), 186);

    QSet<QString> names;
    QHash<QString, QString> primaryOfClass;
    int aliases = 0;
    for (const Row &row : std::as_const(m_rows)) {
        QVERIFY2(!names.contains(row.name), qPrintable(row.name));
        names.insert(row.name);
        if (row.alias) {
            ++aliases;
            continue;
        }
        QVERIFY2(!primaryOfClass.contains(row.className), qPrintable(row.className));
        primaryOfClass.insert(row.className, row.name);
        // The written name is the class name as its metaobject reports it.
        QCOMPARE(row.name, row.className);
    }
    QCOMPARE(aliases, 7);
    QCOMPARE(primaryOfClass.size(), 179);
    for (const Row &row : std::as_const(m_rows)) {
        if (row.alias)
            QVERIFY2(primaryOfClass.contains(row.className), qPrintable(row.name));
    }

    // Every row belongs to a module the programs know, and a module counted as built is linked
    // here: otherwise its rows could only ever be missing, or never be checked.
    const QSet<QString> known = moduleSet(ZEL_KNOWN_MODULES);
    const QSet<QString> linked = moduleSet(ZEL_LINKED_MODULES);
    for (const Row &row : std::as_const(m_rows))
        QVERIFY2(known.contains(row.module), qPrintable(row.name + " in " + row.module));
    QVERIFY(!m_builtModules.isEmpty());
    for (const QString &module : std::as_const(m_builtModules)) {
        QVERIFY2(known.contains(module), qPrintable(module));
        QVERIFY2(linked.contains(module), qPrintable(module + " is built but not linked"));
    }
}

void tst_TypeNameTable::registrationMatchesRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("alias");
    QTest::addColumn<QString>("module");
    for (const Row &row : std::as_const(m_rows))
        QTest::newRow(qPrintable(row.name)) << row.name << row.className << row.alias << row.module;
}

void tst_TypeNameTable::registrationMatchesRow()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(bool, alias);
    QFETCH(QString, module);

    const QMetaObject *metaObject = lookUpQuietly(name);
    if (!metaObject && m_builtModules.contains(module))
        QFAIL(qPrintable(QStringLiteral("not registered, but %1 makes its registrations").arg(module)));
    if (!metaObject)
        QSKIP(qPrintable(QStringLiteral("pending: %1 does not register its names yet").arg(module)));

    QCOMPARE(QString::fromLatin1(metaObject->className()), className);
    // A primary row is the name written for the class; an alias leads to a class written under
    // its own primary name, which the table gives as the class name.
    const QString written = JsonTypeMapper::instance()->typeName(metaObject);
    QCOMPARE(written, alias ? className : name);
    QVERIFY2(QMetaType::fromName(className.toLatin1() + '*').isValid(),
             "the pointer type of the class is registered");
}

void tst_TypeNameTable::nearMissNamesAreNotRegistered_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         { "Sequence", "zel::sequence", "DbPersistenceProvider", "DBLoginProvider",
           "DBAuditLogProvider", "zel::Digiline ", "zel::JumoDigiLinePh", "Parameter",
           "zel::parameter", "ObjectListModel", "zel::QQmlPropertyMap", "tilemodel" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_TypeNameTable::nearMissNamesAreNotRegistered()
{
    QFETCH(QString, name);
    const QString expected
        = QStringLiteral("zel::JsonTypeMapper::typeMetaObject Missing type for \"%1\"").arg(name);
    QTest::ignoreMessage(QtWarningMsg, expected.toUtf8().constData());
    QCOMPARE(JsonTypeMapper::instance()->typeMetaObject(name), nullptr);
}

void tst_TypeNameTable::reportCoverage()
{
    QStringList missing;
    QMap<QString, int> pendingPerModule;
    for (const Row &row : std::as_const(m_rows)) {
        if (!lookUpQuietly(row.name)) {
            missing.append(row.name);
            ++pendingPerModule[row.module];
        }
    }
    qInfo().noquote() << QStringLiteral("%1 of %2 type names registered")
                             .arg(m_rows.size() - missing.size())
                             .arg(m_rows.size());
    QStringList modules;
    for (auto it = pendingPerModule.cbegin(); it != pendingPerModule.cend(); ++it)
        modules.append(QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value()));
    if (!missing.isEmpty())
        qInfo().noquote() << "Pending modules:" << modules.join(QLatin1String(", "));
}

QTEST_GUILESS_MAIN(tst_TypeNameTable)
#include "tst_typenametable.moc"
