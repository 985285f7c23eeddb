// A project entry made in QML as the program's pages make theirs, in an engine with the real
// project manager and JSON context; the units are the part it holds. The passes run over
// projects held in memory, as the manager runs them for a project sent between instances.

#include "../recordingstorage.h"

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectentry.h"
#include "app/core/project/projectmanager.h"
#include "zel/core/units/units.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

MemoryStorage *projectOf(const QList<QPair<QString, QByteArray>> &entries, QObject *parent)
{
    auto *storage = new MemoryStorage(parent);
    for (const auto &[name, data] : entries)
        storage->write(name, data);
    return storage;
}

QByteArray entryOf(MemoryStorage *storage, const QString &name)
{
    return storage->data().contains(name) ? storage->read(name) : QByteArray();
}

} // namespace

class tst_ProjectEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void read_data();
    void read();
    void unreadBytesKeptWhileUnchanged();
    void olderEntryAndUnusableRead();
    void formats_data();
    void formats();
    void registeredInOrder();

private:
    // An entry of the units, with `properties` added to its QML or set in place of the usual.
    ProjectEntry *makeEntry(const QByteArray &properties = {});
    MemoryStorage *save();

    QQmlEngine m_engine;
    ProjectManager *m_manager = nullptr;
    zel::JsonContext *m_context = nullptr;
    zel::Units *m_units = nullptr;
    std::vector<std::unique_ptr<QObject>> m_made;
};

void tst_ProjectEntry::initTestCase()
{
    QQmlComponent imports(&m_engine);
    imports.setData("import QtQml\nimport app.core\nimport zel.core\nimport zel.serialize\n"
                    "QtObject {}",
                    QUrl());
    std::unique_ptr<QObject> probe(imports.create());
    QVERIFY2(probe, qPrintable(imports.errorString()));
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&m_engine);
    m_manager = stack->instance<ProjectManager>("app.core", "ProjectManager");
    m_context = stack->instance<zel::JsonContext>("zel.serialize", "JsonContext");
    m_units = stack->instance<zel::Units>("zel.core", "Units");
}

void tst_ProjectEntry::init()
{
    m_units->clear();
}

void tst_ProjectEntry::cleanup()
{
    m_made.clear();
}

ProjectEntry *tst_ProjectEntry::makeEntry(const QByteArray &properties)
{
    QByteArray qml = "import QtQml\nimport app.core\nimport zel.core\n"
                     "ProjectEntry {\n"
                     "    property int clears: 0\n"
                     "    property int missings: 0\n"
                     "    property var problems: []\n"
                     "    onCleared: { ++clears; Units.clear() }\n"
                     "    onUnreadable: (problem) => problems = problems.concat([problem])\n";
    const QList<QPair<QByteArray, QByteArray>> usual {
        { "name:", "\"units.json\"" },
        { "part:", "Units" },
        { "logTag:", "\"units\"" },
        { "unreadText:", "\"the units stay as for a new project\"" },
        { "onMissing:", "++missings" },
    };
    for (const auto &[key, value] : usual) {
        if (!properties.contains("\n" + key) && !properties.startsWith(key))
            qml += key + ' ' + value + '\n';
    }
    qml += properties + "}\n";
    QQmlComponent component(&m_engine);
    component.setData(qml, QUrl());
    QObject *object = component.create();
    if (!object)
        qWarning().noquote() << component.errorString();
    m_made.emplace_back(object);
    return qobject_cast<ProjectEntry *>(object);
}

MemoryStorage *tst_ProjectEntry::save()
{
    auto *storage = new MemoryStorage(this);
    m_manager->saveToStorage(storage);
    return storage;
}

void tst_ProjectEntry::read_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("displayUnitMap");
    // Empty: it was read, or missing.
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("kept");

    QTest::newRow("read") << QByteArray(R"({"displayUnitMap": "bar : mbar"})") << QByteArray()
                          << "bar : mbar" << QString() << QString() << false;
    // Qt keeps integers of 16 digits exact, where JSON.parse rounds them: the script reads it.
    QTest::newRow("read-by-the-script")
            << QByteArray(R"({"displayUnitMap": "bar : mbar", "n": 12345678901234567})")
            << QByteArray() << "bar : mbar" << QString() << QString() << false;
    QTest::newRow("not-json") << QByteArray(R"({"displayUnitMap": )") << QByteArray()
                              << QString() << "JSON.parse: Parse error"
                              << R"([units] "units.json" is not valid JSON (JSON.parse: Parse )"
                                 R"(error); the units stay as for a new project)"
                              << true;
    // Qt takes a raw control character in a string, JSON.parse does not.
    QTest::newRow("raw-tab-in-a-string")
            << QByteArray("{\"displayUnitMap\": \"bar\t: mbar\"}") << QByteArray() << QString()
            << "JSON.parse: Parse error"
            << R"([units] "units.json" is not valid JSON (JSON.parse: Parse error); the units )"
               R"(stay as for a new project)"
            << true;
    QTest::newRow("array-where-an-object-is-needed")
            << QByteArray("[1]") << QByteArray("objectOnly: true\n") << QString()
            << "the document is no JSON object"
            << R"([units] "units.json" could not be read (the document is no JSON object); the )"
               R"(units stay as for a new project)"
            << true;
    QTest::newRow("missing") << QByteArray() << QByteArray() << QString() << QString()
                             << QString() << false;
    QTest::newRow("missing-where-required")
            << QByteArray() << QByteArray("required: true\n") << QString()
            << "JSON.parse: Parse error"
            << R"([units] "units.json" is not valid JSON (JSON.parse: Parse error); the units )"
               R"(stay as for a new project)"
            << false;
    QTest::newRow("unread-without-warning")
            << QByteArray("{") << QByteArray("unreadText: \"\"\n") << QString()
            << "JSON.parse: Parse error" << QString() << true;
}

void tst_ProjectEntry::read()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, properties);
    QFETCH(QString, displayUnitMap);
    QFETCH(QString, problem);
    QFETCH(QString, warning);
    QFETCH(bool, kept);

    ProjectEntry *entry = makeEntry(properties);
    QVERIFY(entry);
    QCOMPARE(m_manager->entry(QStringLiteral("Units.JSON")), entry);
    QList<QPair<QString, QByteArray>> entries;
    if (!data.isNull())
        entries.append({ QStringLiteral("units.json"), data });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The baseline that ends the load is a save pass: the bytes kept are written there.
    if (kept)
        QTest::ignoreMessage(QtWarningMsg,
                             "[units] \"units.json\" is kept as it was: it could not be read");
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[units\\]")));
    m_manager->loadFromStorage(projectOf(entries, this));

    QCOMPARE(entry->property("clears").toInt(), 1);
    QCOMPARE(m_units->displayUnitMap(), displayUnitMap);
    QCOMPARE(entry->property("problems").toStringList(),
             problem.isEmpty() ? QStringList() : QStringList { problem });
    QCOMPARE(entry->property("missings").toInt(),
             data.isEmpty() && !properties.contains("required") ? 1 : 0);
    QCOMPARE(entry->keepsUnread(), kept);
    QCOMPARE(entry->unreadData(), kept ? data : QByteArray());
}

// Bytes that could not be read are saved as they were for as long as the part is what it was
// right after the read, whatever happened in between; a clear forgets them.
void tst_ProjectEntry::unreadBytesKeptWhileUnchanged()
{
    ProjectEntry *entry = makeEntry();
    QVERIFY(entry);
    const QByteArray stored = "{\"displayUnitMap\": \"bar : mbar\",\n";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not valid JSON")));
    const QString kept = QStringLiteral(
            "[units] \"units.json\" is kept as it was: it could not be read");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(kept));
    m_manager->loadFromStorage(projectOf({ { "units.json", stored } }, this));

    QTest::ignoreMessage(QtWarningMsg, qPrintable(kept));
    QCOMPARE(entryOf(save(), "units.json"), stored);

    m_units->setDisplayUnitMap(QStringLiteral("bar : mbar"));
    const QByteArray changed = entryOf(save(), "units.json");
    QCOMPARE(changed, m_context->toScriptJsonText(m_units, 2));
    QVERIFY(changed.contains("bar : mbar"));

    // Changed back is unchanged.
    m_units->setDisplayUnitMap(QString());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(kept));
    QCOMPARE(entryOf(save(), "units.json"), stored);

    QVERIFY(m_manager->createNewProject());
    QVERIFY(!entry->keepsUnread());
    QTest::failOnWarning(QRegularExpression(QStringLiteral("is kept as it was")));
    QCOMPARE(entryOf(save(), "units.json"), m_context->toScriptJsonText(m_units, 2));
}

// An older entry read in place of a missing one keeps its bytes under its own name; bytes that
// read but give the part nothing it can use are kept as the owner says.
void tst_ProjectEntry::olderEntryAndUnusableRead()
{
    ProjectEntry *entry = makeEntry(
            "onMissing: (storage) => readOther(storage, \"oldunits.json\", Units)\n"
            "onLoaded: if (Units.displayUnitMap === \"\") keepAsRead()\n");
    QVERIFY(entry);
    const QByteArray old = "not JSON";
    QTest::ignoreMessage(
            QtWarningMsg,
            R"([units] "oldunits.json" is not valid JSON (JSON.parse: Parse error); the units )"
            R"(stay as for a new project)");
    QTest::ignoreMessage(QtWarningMsg,
                         "[units] \"oldunits.json\" is kept as it was: it could not be read");
    m_manager->loadFromStorage(projectOf({ { "oldunits.json", old } }, this));
    QCOMPARE(entry->unreadName(), QStringLiteral("oldunits.json"));
    QTest::ignoreMessage(QtWarningMsg,
                         "[units] \"oldunits.json\" is kept as it was: it could not be read");
    MemoryStorage *saved = save();
    QCOMPARE(saved->data().keys(), QStringList { "oldunits.json" });
    QCOMPARE(saved->read("oldunits.json"), old);

    const QByteArray unusable = R"({"numberFormat": "bar: 3"})";
    QTest::failOnWarning(QRegularExpression(QStringLiteral("is not valid JSON")));
    QTest::ignoreMessage(QtWarningMsg,
                         "[units] \"units.json\" is kept as it was: it could not be read");
    m_manager->loadFromStorage(projectOf({ { "units.json", unusable } }, this));
    QCOMPARE(m_units->numberFormat(), QStringLiteral("bar: 3"));
    QCOMPARE(entry->unreadData(), unusable);
    QTest::ignoreMessage(QtWarningMsg,
                         "[units] \"units.json\" is kept as it was: it could not be read");
    QCOMPARE(entryOf(save(), "units.json"), unusable);
}

void tst_ProjectEntry::formats_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("compactStorage");
    QTest::addColumn<int>("expected");

    enum { Script2, Script0, Indented, CompactText };
    QTest::newRow("indented") << QByteArray("Indented") << false << int(Script2);
    QTest::newRow("compact") << QByteArray("Compact") << false << int(Script0);
    QTest::newRow("indented-compared") << QByteArray("Indented") << true << int(Script2);
    QTest::newRow("sorted") << QByteArray("Sorted") << false << int(Indented);
    QTest::newRow("sorted-compared") << QByteArray("Sorted") << true << int(CompactText);
}

// What a save writes of the part; a pass that only compares may take a tree without whitespace.
void tst_ProjectEntry::formats()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, compactStorage);
    QFETCH(int, expected);

    ProjectEntry *entry = makeEntry("format: ProjectEntry." + format + "\n"
                                    "property int before: 0\n"
                                    "property int after: 0\n"
                                    "onAboutToWrite: ++before\n"
                                    "onWritten: ++after\n");
    QVERIFY(entry);
    m_units->setDisplayUnitMap(QStringLiteral("bar : mbar"));
    m_units->setNumberFormat(QStringLiteral("bar: 3"));

    ztest::RecordingStorage storage(compactStorage);
    m_manager->saveToStorage(&storage);
    const QByteArray texts[] = { m_context->toScriptJsonText(m_units, 2),
                                 m_context->toScriptJsonText(m_units, 0),
                                 m_context->toIndentedJson(m_units),
                                 m_context->toCompactJson(m_units) };
    QCOMPARE(storage.entries.value("units.json"), texts[expected]);
    QCOMPARE(entry->property("before").toInt(), 1);
    QCOMPARE(entry->property("after").toInt(), 1);
}

// Entries take their turn in each pass in the order they joined the manager.
void tst_ProjectEntry::registeredInOrder()
{
    const int before = int(m_manager->entries().size());
    ProjectEntry *first = makeEntry("name: \"a.json\"\n");
    ProjectEntry *second = makeEntry("name: \"b.json\"\n");
    QVERIFY(first && second);
    const QList<ProjectEntry *> entries = m_manager->entries();
    QCOMPARE(entries.size(), before + 2);
    QCOMPARE(entries.at(before), first);
    QCOMPARE(entries.at(before + 1), second);

    QStringList order;
    connect(first, &ProjectEntry::aboutToWrite, this, [&] { order << "a.json"; });
    connect(second, &ProjectEntry::aboutToWrite, this, [&] { order << "b.json"; });
    save();
    QCOMPARE(order, (QStringList { "a.json", "b.json" }));

    m_made.clear();
    QCOMPARE(m_manager->entries().size(), before);
}

QTEST_GUILESS_MAIN(tst_ProjectEntry)
#include "tst_projectentry.moc"
