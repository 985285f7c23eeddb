// The project a serving instance hands to its clients carries no stored secret, and the
// entries without one stay as they were.

#include "app/core/project/memorystorage.h"
#include "app/core/project/mirroredmodel.h"
#include "zel/automation/commandfactory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

// Tests the removal of secrets at two levels: withoutSecrets on single JSON values, row by row,
// and emptyMirroredSecrets on a storage with several entries.
class tst_MirroredModel : public QObject
{
    Q_OBJECT

private slots:
    void secretsAreEmptied_data();
    void secretsAreEmptied();
    void entriesWithoutSecretsStayByteForByte();
};

namespace {

// Takes an object or an array, the two forms the rows use. Text that does not parse gives a null
// document, which is no object, so the result is then an empty array.
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

void tst_MirroredModel::secretsAreEmptied_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<QJsonValue>("expected");
    QTest::addColumn<bool>("changed");

    // Each row gives the value before, the value expected after, and whether the function must
    // report a change. User names, addresses and object names stay, so the comparison also catches
    // too much being removed.
    QTest::newRow("http password, nested in its client")
            << json(R"({"@type":"zel::HttpClient","objectName":"Lims","authentication":
                        {"@type":"zel::HttpAuthentication","username":"lab","password":"ab#12"}})")
            << json(R"({"@type":"zel::HttpClient","objectName":"Lims","authentication":
                        {"@type":"zel::HttpAuthentication","username":"lab","password":""}})")
            << true;
    QTest::newRow("database password in a tree")
            << json(R"({"deviceTree":[{"@type":"zel::ContextGroup","deviceTree":[
                        {"@type":"zel::DbConnection","user":"u","password":"cd#34"}]}]})")
            << json(R"({"deviceTree":[{"@type":"zel::ContextGroup","deviceTree":[
                        {"@type":"zel::DbConnection","user":"u","password":""}]}]})")
            << true;
    QTest::newRow("http statement headers")
            << json(R"([{"@type":"zel::Statement","command":"HTTP","parameters":
                        {"url":"http://x/","headerContent":"Bearer t","customHeader":"K: v"}}])")
            << json(R"([{"@type":"zel::Statement","command":"HTTP","parameters":
                        {"url":"http://x/","headerContent":"","customHeader":""}}])")
            << true;
    // A password written into the connection text itself goes too, and only it.
    QTest::newRow("password in a database text")
            << json(R"({"@type":"zel::DbConnection","type":"QODBC","database":
                        "Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=lab;PWD=secret"})")
            << json(R"({"@type":"zel::DbConnection","type":"QODBC","database":
                        "Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=lab;PWD=***"})")
            << true;
    // In braces a semicolon does not end the value, and "}}" stands for one "}". The password is
    // therefore se;c}ret, and that plain form is found a second time behind Uid, where it is
    // replaced too. The braces and the blanks around "=" stay.
    QTest::newRow("braced password, any case, twice in the text")
            << json(R"([{"@type":"zel::DbConnection","database":
                        "Driver={PostgreSQL Unicode}; password = {se;c}}ret} ;Uid=se;c}ret"}])")
            << json(R"([{"@type":"zel::DbConnection","database":
                        "Driver={PostgreSQL Unicode}; password = {***} ;Uid=***"}])")
            << true;
    // The second object has password text under the same key but is of another type, so it must
    // come back unchanged.
    QTest::newRow("database text without a password")
            << json(R"([{"@type":"zel::DbConnection","database":"Driver={PostgreSQL Unicode}"},
                        {"@type":"zel::Parameter","database":"PWD=p"}])")
            << json(R"([{"@type":"zel::DbConnection","database":"Driver={PostgreSQL Unicode}"},
                        {"@type":"zel::Parameter","database":"PWD=p"}])")
            << false;
    // The same names mean nothing elsewhere: another command, another class, no type.
    QTest::newRow("not secret")
            << json(R"([{"@type":"zel::Statement","command":"EVAL","parameters":
                        {"headerContent":"x"}},{"@type":"zel::Parameter","password":"p"},
                        {"password":"q"}])")
            << json(R"([{"@type":"zel::Statement","command":"EVAL","parameters":
                        {"headerContent":"x"}},{"@type":"zel::Parameter","password":"p"},
                        {"password":"q"}])")
            << false;
    // An empty password is no change: the flag must stay false although the type and the key
    // match.
    QTest::newRow("already empty")
            << json(R"({"@type":"zel::HttpAuthentication","password":""})")
            << json(R"({"@type":"zel::HttpAuthentication","password":""})") << false;
}

void tst_MirroredModel::secretsAreEmptied()
{
    QFETCH(QJsonValue, input);
    QFETCH(QJsonValue, expected);
    QFETCH(bool, changed);

    zel::CommandFactory catalogue(nullptr, nullptr);
    // Starts as the opposite of what is expected, so the function has to set the flag in both
    // cases. With changed false it starts true, and a function that only ever set it to true would
    // fail.
    bool anything = !changed;
    QCOMPARE(withoutSecrets(input, &catalogue, &anything), expected);
    QCOMPARE(anything, changed);
}

void tst_MirroredModel::entriesWithoutSecretsStayByteForByte()
{
    MemoryStorage storage;
    const QByteArray plain = "{\n    \"@type\": \"Project\",\n    \"description\": \"kept\"\n}\n";
    // The length is given because the bytes end in two zeros, which a plain conversion from the
    // literal would cut off.
    const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
    // Ends inside a string, so it does not parse as JSON; the comparison below expects the same
    // bytes back.
    const QByteArray broken = "{\"@type\":\"zel::HttpAuthentication\",\"password\":\"ab";
    storage.write(QStringLiteral("project.json"), plain);
    storage.write(QStringLiteral("logo.png"), image);
    storage.write(QStringLiteral("broken.json"), broken);
    storage.write(QStringLiteral("context.json"),
                  R"({"@type":"zel::HttpAuthentication","username":"lab","password":"ab#12"})");

    // Works on the storage in place. The three entries before context.json are compared as bytes,
    // so even parsing and writing them again with other blanks would fail.
    emptyMirroredSecrets(&storage);
    QCOMPARE(storage.read(QStringLiteral("project.json")), plain);
    QCOMPARE(storage.read(QStringLiteral("logo.png")), image);
    QCOMPARE(storage.read(QStringLiteral("broken.json")), broken);
    // This entry had to be rewritten, so it is compared as a parsed object: key order and blanks
    // may differ.
    QCOMPARE(QJsonDocument::fromJson(storage.read(QStringLiteral("context.json"))).object(),
             json(R"({"@type":"zel::HttpAuthentication","username":"lab","password":""})")
                     .toObject());
}

QTEST_GUILESS_MAIN(tst_MirroredModel)
#include "tst_mirroredmodel.moc"
