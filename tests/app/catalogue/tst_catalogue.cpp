/*
 * Makes every class that the catalogue in ClassDescriptions.json offers and checks that it is
 * written back under the same type name. initTestCase() prepares an engine with the program's
 * start-up steps and reads the catalogue, which must happen before the data function runs. walk()
 * then turns the catalogue into a flat list of offers, each of which becomes one test row.
 */
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "app/main/startup.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One place in the catalogue that offers a class. A class offered in several places gives several
// entries, told apart by their path.
struct Offer
{
    // Path of keys and array indexes, used as the row's name: B in the subclasses of A gives
    // "/A/subclasses:B".
    QString where;
    QString typeName;
    QJsonObject json;
};

// Every type the catalogue offers: each "_create" template (the class it makes) and every name
// of a "subclasses" list (made from its own template when it has one).
void walk(const QJsonObject &catalogue, const QJsonValue &value, const QString &where,
          QList<Offer> *offers)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            walk(catalogue, array.at(i), where + QStringLiteral("/%1").arg(i), offers);
        return;
    }
    // Plain values end the recursion.
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString path = where + QLatin1Char('/') + it.key();
        if (it.key() == QLatin1String("_create") && it.value().isObject()) {
            const QJsonObject json = it.value().toObject();
            offers->append({ path, json.value(QStringLiteral("@type")).toString(), json });
        } else if (it.key() == QLatin1String("subclasses")) {
            const QJsonArray names = it.value().toArray();
            for (const QJsonValue &name : names) {
                const QString typeName = name.toString();
                QJsonObject json = catalogue.value(typeName)
                                           .toObject()
                                           .value(QStringLiteral("_create"))
                                           .toObject();
                // A missing class or template makes the chained lookups end in an empty object;
                // the class is then made from its type name alone.
                if (json.isEmpty())
                    json = QJsonObject { { QStringLiteral("@type"), typeName } };
                offers->append({ path + QLatin1Char(':') + typeName, typeName, json });
            }
        }
        // Descends into templates too, so one nested inside another is found as well. The names in
        // a subclasses list are plain strings and add nothing further.
        walk(catalogue, it.value(), path, offers);
    }
}

} // namespace

class tst_Catalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offeredTypesCanBeMade_data();
    void offeredTypesCanBeMade();

private:
    // Declared before the engine, so the folder is removed only after the engine is gone.
    QTemporaryDir m_home;
    std::unique_ptr<QQmlEngine> m_engine;
    StartupSingletons m_s;
    QJsonObject m_catalogue;
};

void tst_Catalogue::initTestCase()
{
    // Redirected first, so that the set-up steps below already run with the temporary home.
    ztest::useTemporaryHome(m_home.path());
    setUpProcess();
    m_engine = std::make_unique<QQmlEngine>();
    m_s = ztest::prepareEngineAsTheProgram(*m_engine);
    QVERIFY(m_s.jsonContext);
    QFile file(QStringLiteral(":/doc/help/ClassDescriptions.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_catalogue = QJsonDocument::fromJson(file.readAll()).object();
    // Text that is not valid JSON also ends up as an empty object, so this catches both cases.
    QVERIFY(!m_catalogue.isEmpty());
}

void tst_Catalogue::cleanupTestCase()
{
    m_engine.reset();
}

void tst_Catalogue::offeredTypesCanBeMade_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QJsonObject>("json");
    QList<Offer> offers;
    // The catalogue is passed twice: whole, for looking up templates by class name, and as the
    // value where the walk starts.
    walk(m_catalogue, m_catalogue, QString(), &offers);
    // The device tree's list and every creation template at least.
    QVERIFY(offers.size() > 60);
    for (const Offer &offer : std::as_const(offers))
        QTest::newRow(qPrintable(offer.where)) << offer.typeName << offer.json;
}

// An offered type that the JSON context cannot make would be offered, added and lost on the
// next save; a class meant only as a base says so in its entry.
void tst_Catalogue::offeredTypesCanBeMade()
{
    QFETCH(QString, typeName);
    QFETCH(QJsonObject, json);
    QVERIFY(!typeName.isEmpty());
    // An abstract class passes without being made.
    if (m_catalogue.value(typeName).toObject().value(QStringLiteral("abstract")).toBool())
        return;
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Missing type|Unable to find type")));
    QVERIFY2(zel::JsonTypeMapper::instance()->hasType(typeName),
             qPrintable(typeName + " has no JSON type registration"));
    // Made without a parent, so the test deletes it at the end.
    QPointer<QObject> made = m_s.jsonContext->constructFromJson(QString(), json, nullptr);
    QVERIFY2(made, qPrintable(typeName + " cannot be made from " + QJsonDocument(json).toJson()));
    // Also catches a listed class whose own template names a different type.
    QCOMPARE(zel::JsonTypeMapper::instance()->typeName(made.data()), typeName);
    // What it is written as reads back as the same class.
    const QJsonValue written = m_s.jsonContext->toJson(made.data());
    QCOMPARE(written[QStringLiteral("@type")].toString(), typeName);
    delete made.data();
}

QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
