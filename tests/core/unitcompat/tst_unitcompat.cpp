/*
 * Checks how an old "CID_Unit" entry, a plain unit string, is moved into a parameter's display
 * data. Reading a non-empty string creates the ParamGuiData component if needed and sets its unit;
 * other input changes nothing. The compatibility component itself is written as null, so the old
 * key is gone after one save. The tests go from direct calls to a full cycle of reading, saving
 * and reading again.
 */
#include "../paramtestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/param/unitcompatcomponent.h"
#include "zel/core/units/units.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace zel;

namespace {

// The context takes the addresses of the members above it, so it stays last. These tests need
// neither persistence nor net, hence the two null pointers.
struct UnitFixture
{
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Units units {nullptr};
    Context context {nullptr, &names, &factories, &units, nullptr, nullptr};
};

QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return object;
}

// Collects debug lines of the upgrade while it lives.
struct DebugCapture
{
    // The handler is a plain function pointer and cannot reach an instance, so the lines are
    // static and must be cleared for each capture.
    DebugCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &message) {
                    lines().append(message);
                });
    }
    // Puts back the handler found at construction, so nested captures must end in reverse order.
    ~DebugCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};

// Null when the parameter has no display data; the lookup does not create any.
ParamGuiData *guiOf(Parameter *p)
{
    return qobject_cast<ParamGuiData *>(p->getComponent(Parameter::CID_Gui));
}

} // namespace

class tst_UnitCompat : public QObject
{
    Q_OBJECT

private slots:
    void oldUnitMovesToDisplayData();
    void readAndSavedAgain_data();
    void readAndSavedAgain();
    void nothingToUpgrade_data();
    void nothingToUpgrade();
    void resetDeletesComponent();
};

void tst_UnitCompat::oldUnitMovesToDisplayData()
{
    UnitFixture f;
    // Gives the display unit checked at the end: a unit of "bar" is shown as "kPa".
    f.units.setDisplayUnitMap("bar : kPa");
    Parameter p(&f.context);
    p.setName("Pressure");
    auto *compat = qobject_cast<UnitCompatComponent *>(p.createComponent(Parameter::CID_Unit));
    QVERIFY(compat);
    QCOMPARE(compat->parameter(), &p);
    JsonContext context(&f.factories);
    QCOMPARE(context.toJson(compat), QJsonValue(QJsonValue::Null));
    QCOMPARE(context.jsonType(compat), QStringLiteral("zel::UnitCompatComponent"));

    // Also a check: the test fails if this exact message does not appear.
    QTest::ignoreMessage(QtDebugMsg, R"(zel::UnitCompatComponent::fromJson Upgrading unit for "Pressure" to "bar")");
    compat->fromJson(QJsonValue(QStringLiteral("bar")), &context);
    ParamGuiData *gui = guiOf(&p);
    QVERIFY(gui);
    QCOMPARE(gui->unit(), QStringLiteral("bar"));
    QCOMPARE(gui->displayUnit(), QStringLiteral("kPa"));
}

void tst_UnitCompat::readAndSavedAgain_data()
{
    QTest::addColumn<QByteArray>("components");
    QTest::addColumn<QString>("unit");

    QTest::newRow("unit-only") << QByteArray(R"({"CID_Unit": "bar"})") << "bar";
    // Keys are read in alphabetical order: "CID_Unit" after "CID_Gui", whatever the file order.
    QTest::newRow("unit-beats-gui") << QByteArray(R"({"CID_Unit": "bar", "CID_Gui": {"unit": "kPa", "description": "Feed"}})")
                                    << "bar";
    // Here the order in the text already matches the reading order, and the old unit wins again.
    QTest::newRow("gui-first-in-file") << QByteArray(R"({"CID_Gui": {"unit": "kPa"}, "CID_Unit": "mbar"})")
                                       << "mbar";
    // An empty string carries no unit, so it must not wipe the one already in the display data.
    QTest::newRow("empty-unit-keeps-gui") << QByteArray(R"({"CID_Gui": {"unit": "kPa"}, "CID_Unit": ""})")
                                          << "kPa";
    QTest::newRow("non-string-keeps-gui") << QByteArray(R"({"CID_Gui": {"unit": "kPa"}, "CID_Unit": {"unit": "bar"}})")
                                          << "kPa";
}

void tst_UnitCompat::readAndSavedAgain()
{
    QFETCH(QByteArray, components);
    QFETCH(QString, unit);

    UnitFixture f;
    // The row's text is pasted in before parsing, so both orders of the keys really go through the
    // parser.
    const QJsonObject old = parseObject(R"({"@type": "zel::Parameter", "name": "Pressure",
        "section": "Reactor", "raw": 1.5, "persisted": false, "components": )"
                                        + components + "}");
    Parameter p(&f.context);
    {
        // Lives only for this read, to keep the upgrade's debug line out of the test output.
        DebugCapture capture;
        JsonContext reader(&f.factories);
        reader.fromJson(&p, old);
    }
    QVERIFY(guiOf(&p));
    QCOMPARE(guiOf(&p)->unit(), unit);
    QCOMPARE(p.raw(), QVariant(1.5));

    JsonContext writer(&f.factories);
    const QJsonObject saved = writer.toJson(&p).toObject();
    const QJsonObject savedComponents = saved.value("components").toObject();
    // The null from the compatibility component is left out, not stored as an empty entry.
    QCOMPARE(savedComponents.keys(), QStringList {"CID_Gui"});
    QCOMPARE(savedComponents.value("CID_Gui").toObject().value("unit").toString(), unit);

    // Read once more: no "CID_Unit" left, same unit.
    Parameter again(&f.context);
    JsonContext reader(&f.factories);
    reader.fromJson(&again, saved);
    QVERIFY(!again.getComponent(Parameter::CID_Unit));
    QCOMPARE(guiOf(&again)->unit(), unit);
}

void tst_UnitCompat::nothingToUpgrade_data()
{
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("empty") << QJsonValue(QString());
    QTest::newRow("number") << QJsonValue(5);
    QTest::newRow("bool") << QJsonValue(true);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    // A unit inside an array, or an object as in the next row, is not unpacked; only a bare string
    // counts.
    QTest::newRow("array") << QJsonValue(QJsonArray {"bar"});
    QTest::newRow("object") << QJsonValue(QJsonObject {{"unit", "bar"}});
}

void tst_UnitCompat::nothingToUpgrade()
{
    QFETCH(QJsonValue, value);

    UnitFixture f;
    Parameter p(&f.context);
    auto *compat = qobject_cast<UnitCompatComponent *>(p.createComponent(Parameter::CID_Unit));
    JsonContext context(&f.factories);
    DebugCapture capture;
    compat->fromJson(value, &context);
    QVERIFY(DebugCapture::lines().isEmpty());
    // Ignored input must not even create empty display data.
    QVERIFY(!p.getComponent(Parameter::CID_Gui));
}

void tst_UnitCompat::resetDeletesComponent()
{
    UnitFixture f;
    Parameter p(&f.context);
    // The QPointer turns null once the object is destroyed, which the last check waits for.
    QPointer<QObject> compat = p.createComponent(Parameter::CID_Unit);
    p.createComponent(Parameter::CID_Gui);
    QCOMPARE(p.componentCount(), 2);
    // Reset drops the compatibility component from the parameter but keeps the display data, so
    // the count goes from 2 to 1.
    p.reset();
    QCOMPARE(p.componentCount(), 1);
    QVERIFY(!p.getComponent(Parameter::CID_Unit));
    QVERIFY(p.getComponent(Parameter::CID_Gui));
    // The object may go later than its entry in the parameter, so this runs the event loop until
    // it has.
    QTRY_VERIFY(!compat);
}

QTEST_GUILESS_MAIN(tst_UnitCompat)
#include "tst_unitcompat.moc"
