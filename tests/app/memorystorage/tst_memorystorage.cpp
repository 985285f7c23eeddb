/*
 * Checks a project storage that keeps its entries in memory as one JSON object, from entry name to
 * Base64 text. Each data function feeds the test of the same name: writeRead goes from bytes to
 * text and back, while decoding puts ready-made JSON values in with setData and looks at what read
 * makes of them. The other two tests carry the whole object through JSON text into a second
 * storage, and use a storage through its base class and by method name. Each test makes its own
 * storage, so they share no state.
 */
#include "app/core/project/memorystorage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class tst_MemoryStorage : public QObject
{
    Q_OBJECT

private slots:
    void writeRead_data();
    void writeRead();
    void decoding_data();
    void decoding();
    void objectTravels();
    void throughProjectStorage();
};

void tst_MemoryStorage::writeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The explicit length keeps the zero byte, at which the plain constructor would stop. The 16
    // bits split into 000000, 001111 and 1111 filled up with 00, that is 0, 15 and 60: "A", "P"
    // and "8", then one "=" for the missing third byte.
    QTest::newRow("00 FF") << "x" << QByteArray("\x00\xff", 2) << "AP8=";
    QTest::newRow("empty") << "empty.json" << QByteArray("") << "";
    QTest::newRow("one padding") << "a" << QByteArray("ab") << "YWI=";
    QTest::newRow("no padding") << "a" << QByteArray("abc") << "YWJj";
    // The 24 bits split into 62, 63, 62, 63, the two values for which the standard and the
    // URL-safe alphabets differ.
    QTest::newRow("+ and / of the standard alphabet")
        << "a" << QByteArray("\xfb\xff\xbf", 3) << "+/+/";
    QTest::newRow("every byte") << "images/plant.png" << all << QString::fromLatin1(all.toBase64());
    QTest::newRow("non-ASCII name")
        << QStringLiteral("Fließbild.json") << QByteArray("{}") << "e30=";
}

void tst_MemoryStorage::writeRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);

    MemoryStorage storage;
    storage.write(name, data);
    QCOMPARE(storage.data().value(name), QJsonValue(text));
    QCOMPARE(storage.read(name), data);
    // An unknown name reads as an empty array, just as an empty entry does; QCOMPARE does not tell
    // a null array from an empty one.
    QCOMPARE(storage.read(name + "x"), QByteArray());
    // A later write replaces the entry.
    storage.write(name, "new");
    QCOMPARE(storage.read(name), QByteArray("new"));
    QCOMPARE(storage.data().size(), 1);
}

void tst_MemoryStorage::decoding_data()
{
    // What a peer may send as the value of an entry.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray zeroFF("\x00\xff", 2);
    QTest::newRow("standard") << QJsonValue("AP8=") << zeroFF;
    QTest::newRow("line breaks and blanks skipped") << QJsonValue(" A P\r\n8 = ") << zeroFF;
    QTest::newRow("characters outside the alphabet skipped") << QJsonValue("A*P!8~=") << zeroFF;
    QTest::newRow("URL-safe characters are not the alphabet") << QJsonValue("A-P_8=") << zeroFF;
    QTest::newRow("missing padding") << QJsonValue("AP8") << zeroFF;
    QTest::newRow("non-Latin-1 skipped") << QJsonValue(QStringLiteral("A\u20acP8=")) << zeroFF;
    QTest::newRow("empty text") << QJsonValue("") << QByteArray();
    // From here on the value is no string, and reading it must give no bytes instead of a
    // converted text such as "42".
    QTest::newRow("number") << QJsonValue(42) << QByteArray();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray();
    QTest::newRow("array") << QJsonValue(QJsonArray { "AP8=" }) << QByteArray();
    QTest::newRow("object") << QJsonValue(QJsonObject { { "x", "AP8=" } }) << QByteArray();
}

void tst_MemoryStorage::decoding()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, bytes);

    MemoryStorage storage;
    storage.setData(QJsonObject { { "x", value } });
    QCOMPARE(storage.read("x"), bytes);
    QCOMPARE(storage.read("never written"), QByteArray());
}

void tst_MemoryStorage::objectTravels()
{
    // The serving instance's object, sent as JSON text and loaded by a client.
    MemoryStorage server;
    QByteArray image(70000, Qt::Uninitialized);
    // A byte pattern that goes through zero and negative char values: index 0 gives 0, index 1
    // gives 7919 >> 3 = 989, cut to 0xDD.
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char((i * 7919) >> 3);
    server.write("project.json", "{\n  \"version\": 3\n}\n");
    server.write("images/plant.png", image);
    server.write("empty.json", "");
    const QJsonObject sent = server.data();
    server.write("late.json", "not sent"); // data() is a copy
    QVERIFY(!sent.contains("late.json"));

    const QByteArray wire = QJsonDocument(sent).toJson(QJsonDocument::Compact);
    MemoryStorage client;
    // Must be gone after setData, which replaces the whole object instead of merging into it.
    client.write("stale.json", "from an earlier project");
    client.setData(QJsonDocument::fromJson(wire).object());
    QCOMPARE(client.read("project.json"), QByteArray("{\n  \"version\": 3\n}\n"));
    QCOMPARE(client.read("images/plant.png"), image);
    QCOMPARE(client.read("empty.json"), QByteArray());
    QCOMPARE(client.read("stale.json"), QByteArray());
    // Reads cannot tell the empty entry from a missing one; comparing the objects can.
    QCOMPARE(client.data(), sent);
}

void tst_MemoryStorage::throughProjectStorage()
{
    // Listeners see only the base; QML calls its invokable operations by name.
    MemoryStorage memory;
    ProjectStorage *storage = &memory;
    storage->write("a.json", "1");
    // invokeMethod returns false when the meta-object has no invokable method of this name and
    // these argument types.
    QVERIFY(QMetaObject::invokeMethod(storage, "write", Q_ARG(QString, "b.json"),
                                      Q_ARG(QByteArray, "2")));
    QByteArray read;
    QVERIFY(QMetaObject::invokeMethod(storage, "read", Q_RETURN_ARG(QByteArray, read),
                                      Q_ARG(QString, "a.json")));
    QCOMPARE(read, QByteArray("1"));
    QCOMPARE(storage->read("b.json"), QByteArray("2"));
}

QTEST_GUILESS_MAIN(tst_MemoryStorage)
#include "tst_memorystorage.moc"
