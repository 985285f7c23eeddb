/*
 * Checks the fixed MIME format strings that MimeType offers as properties, both from C++ and from
 * QML. One table, expectedFormats, holds the names and texts in declaration order; the string,
 * meta-object, suffix and QML read tests all walk it, so a new format needs its row there at the
 * matching place. The QML tests first call singletonOf, which loads the module into their own
 * engine, and then run small components that use the singleton. The last pair of functions checks
 * which offered format lists count as a statement.
 */
#include "app/core/models/mimetype.h"

#include <QMetaProperty>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {
const QString statementJson = QStringLiteral("application/x.zel.statement+json");
const QString statementBare = QStringLiteral("application/x.zel.statement");

// The properties in their declared order with the text each must read.
const QList<QPair<QByteArray, QString>> expectedFormats {
    { "statement", statementJson },
    { "parameters", "application/x.zel.parameters" },
    { "deviceTreeObject", "application/x.zel.device-tree-object" },
    { "flowsheetSymbol", "application/x.zel.flowsheet-symbol" },
    { "flowsheetSelection", "application/x.zel.flowsheet-selection" },
    { "flowsheetPage", "application/x.zel.flowsheet-page" },
    { "programReference", "application/x.zel.program-reference" },
    { "dashboardTile", "application/x.zel.dashboard-tile" },
    { "dashboardPage", "application/x.zel.dashboard-page" },
    { "statementSequence", "application/x.zel.statement-sequence" },
};

// Makes the module's types known to the engine and returns its MimeType singleton.
MimeType *singletonOf(QQmlEngine &engine)
{
    // The component comes before the id lookup because importing the module is what makes its
    // types known; looked up earlier, the id could be missing.
    QQmlComponent c(&engine);
    c.setData("import QtQml\nimport app.core\nQtObject {}", QUrl());
    std::unique_ptr<QObject> probe(c.create());
    if (!probe) {
        // A broken import shows up here with the engine's messages, while the callers only see the
        // null pointer and fail their check.
        qWarning() << c.errors();
        return nullptr;
    }
    const int id = qmlTypeId("app.core", 1, 0, "MimeType");
    // qmlTypeId answers with a negative number for a type it does not know.
    if (id < 0)
        return nullptr;
    return engine.singletonInstance<MimeType *>(id);
}
} // namespace

class tst_MimeTypes : public QObject
{
    Q_OBJECT

private slots:
    void strings_data();
    void strings();
    void propertiesAreConstant();
    void onlyStatementCarriesJsonSuffix();
    void qmlReadsEveryFormat();
    void qmlCannotAssign();
    void statementNeedsSuffix_data();
    void statementNeedsSuffix();
};

void tst_MimeTypes::strings_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("format");
    for (const auto &[property, format] : expectedFormats)
        QTest::newRow(property.constData()) << property << format;
}

// Every instance reads the same text, however many exist.
void tst_MimeTypes::strings()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, format);

    // Two instances at once, so a text that depended on being the first one made would show.
    MimeType first, second;
    QCOMPARE(first.property(property.constData()).toString(), format);
    QCOMPARE(second.property(property.constData()).toString(), format);
}

void tst_MimeTypes::propertiesAreConstant()
{
    const QMetaObject &mo = MimeType::staticMetaObject;
    // Subtracting the offset leaves the properties the class declares itself, without objectName
    // from QObject. The next line does the same for methods, where signals, slots and invokables
    // count together and none is expected.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), expectedFormats.size());
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 0);
    for (int i = 0; i < expectedFormats.size(); ++i) {
        // Walks by index, so the declared order is checked along with the names: two swapped
        // properties fail here.
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(QByteArray(p.name()), expectedFormats[i].first);
        QCOMPARE(p.metaType(), QMetaType::fromType<QString>());
        QVERIFY2(p.isConstant(), p.name());
        QVERIFY2(p.isFinal(), p.name());
        QVERIFY2(!p.isWritable(), p.name());
        QVERIFY2(!p.hasNotifySignal(), p.name());
    }

    MimeType mime;
    // setProperty returns false for a property without a setter; the line after it shows that the
    // text did not change either.
    QVERIFY(!mime.setProperty("statement", statementBare));
    QCOMPARE(mime.statement(), statementJson);
}

void tst_MimeTypes::onlyStatementCarriesJsonSuffix()
{
    MimeType mime;
    QSet<QString> seen;
    for (const auto &[property, format] : expectedFormats) {
        const QString value = mime.property(property.constData()).toString();
        QVERIFY2(value.startsWith(QLatin1StringView("application/x.zel.")), property);
        // Compares two truth values, so it fails both when "statement" lacks the suffix and when
        // another format has it.
        QCOMPARE(value.endsWith(QLatin1StringView("+json")), property == "statement");
        // Two properties with the same text would make their drags indistinguishable; the set
        // finds the second one.
        QVERIFY2(!seen.contains(value), property);
        seen.insert(value);
    }
}

void tst_MimeTypes::qmlReadsEveryFormat()
{
    QQmlEngine engine;
    MimeType *mime = singletonOf(engine);
    QVERIFY(mime);

    QStringList reads;
    // Builds the element list of a QML array, "MimeType.statement, MimeType.parameters, ...", so
    // one component reads all formats in table order.
    for (const auto &[property, format] : expectedFormats)
        reads << QStringLiteral("MimeType.%1").arg(QString::fromLatin1(property));
    QQmlComponent c(&engine);
    c.setData(QStringLiteral("import QtQml\nimport app.core\nQtObject {\n"
                             "    property var formats: [%1]\n}")
                  .arg(reads.join(u", "))
                  .toUtf8(),
              QUrl());
    std::unique_ptr<QObject> object(c.create());
    QVERIFY2(object, qPrintable(c.errorString()));

    const QStringList formats = object->property("formats").toStringList();
    QCOMPARE(formats.size(), expectedFormats.size());
    for (int i = 0; i < formats.size(); ++i)
        QCOMPARE(formats[i], expectedFormats[i].second);
    // Still the same object after QML has used it: the engine holds one instance for C++ and QML.
    QCOMPARE(engine.singletonInstance<MimeType *>(qmlTypeId("app.core", 1, 0, "MimeType")), mime);
}

void tst_MimeTypes::qmlCannotAssign()
{
    QQmlEngine engine;
    QVERIFY(singletonOf(engine));

    QQmlComponent c(&engine);
    // Assigning to a read-only property throws in QML. The handler catches it and keeps the
    // error's name, then reads the property again, so the test sees both the refusal and the
    // unchanged text.
    c.setData("import QtQml\nimport app.core\nQtObject {\n"
              "    property string error\n"
              "    property string after\n"
              "    Component.onCompleted: {\n"
              "        try { MimeType.statement = 'application/x.zel.statement' }\n"
              "        catch (e) { error = e.name }\n"
              "        after = MimeType.statement\n"
              "    }\n"
              "}",
              QUrl());
    std::unique_ptr<QObject> object(c.create());
    QVERIFY2(object, qPrintable(c.errorString()));
    QCOMPARE(object->property("error").toString(), QStringLiteral("TypeError"));
    QCOMPARE(object->property("after").toString(), statementJson);
}

void tst_MimeTypes::statementNeedsSuffix_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<bool>("isStatement");

    QTest::newRow("json-suffix") << QStringList { statementJson } << true;
    QTest::newRow("no-suffix") << QStringList { statementBare } << false;
    // Begins with the bare statement text, so a check by prefix would let it through; only the
    // whole format counts.
    QTest::newRow("sequence") << QStringList { "application/x.zel.statement-sequence" } << false;
    QTest::newRow("mixed") << QStringList { statementBare, "text/plain", statementJson } << true;
}

// A drop is a statement only when it offers the format MimeType names, whether the check is
// made on the dragged data or on a drop's list of formats in QML.
void tst_MimeTypes::statementNeedsSuffix()
{
    QFETCH(QStringList, offered);
    QFETCH(bool, isStatement);

    MimeType mime;
    QMimeData data;
    for (const QString &format : offered)
        data.setData(format, QByteArrayLiteral("{}"));
    QCOMPARE(data.hasFormat(mime.statement()), isStatement);

    QQmlEngine engine;
    QVERIFY(singletonOf(engine));
    QQmlComponent c(&engine);
    c.setData("import QtQml\nimport app.core\nQtObject {\n"
              "    function offersStatement(formats) {\n"
              "        return formats.indexOf(MimeType.statement) !== -1\n"
              "    }\n"
              "}",
              QUrl());
    std::unique_ptr<QObject> object(c.create());
    QVERIFY2(object, qPrintable(c.errorString()));
    QVariant result;
    // A function declared in QML without types takes and returns QVariant, so the list is wrapped
    // and the result fetched as QVariant; other argument types would not match the method.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "offersStatement",
                                      Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant(offered))));
    QCOMPARE(result.toBool(), isStatement);
}

QTEST_GUILESS_MAIN(tst_MimeTypes)
#include "tst_mimetypes.moc"
