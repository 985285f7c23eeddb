/*
 * Checks the embedded catalogue of class descriptions against the program's real types.
 * initTestCase() parses the JSON, registers the QML modules and walks the classes reachable from
 * the entries; classByName(), hasMember() and enumByName() then resolve catalogue names for the
 * tests. Some tests pin the content of single entries, others sweep the catalogue for unknown
 * names, missing entries or unsuitable editors, and templates are built into real objects. The
 * parsed catalogue and the map of reached classes are filled at set-up and only read afterwards.
 */
#include "../transporttestsupport.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"
#include "doc/help/classdescriptions.h"
#include "zel/core/param/contextfactory.h"
#include "zel/drivers/abb/awt420.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"
#include "zel/drivers/emotron/emotrondevice.h"
#include "zel/drivers/eurotherm/eurotherm.h"
#include "zel/drivers/icpdas/icpdaset7000.h"
#include "zel/drivers/jumo/jumodigiline.h"
#include "zel/drivers/jumo/jumoecoline.h"
#include "zel/drivers/keller/kellerdevice.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbusdevice.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/drivers/wago/wagofieldbus.h"
#include "zel/drivers/wago/wagofieldbus_modules.h"
#include "zel/drivers/watlow/watlow.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/secretproperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>

// The QML modules of the classes the catalogue describes; importing them registers their types
// by name, as the program's start-up does.
void qml_register_types_zel_core();
void qml_register_types_zel_drivers();
void qml_register_types_zel_automation();
void qml_register_types_zel_history();
void qml_register_types_zel_sampleplot();
void qml_register_types_zel_math();
void qml_register_types_zel_serialize();
void qml_register_types_app_core();
void qml_register_types_app_systemstate();
void qml_register_types_app_dashboard();

namespace {

// Entries of classes and extra editors that have not been built yet. The list may only shrink:
// a name here that exists fails the test, so that it is taken off.
const QStringList NotYetBuilt {};

// Members a base entry describes for the subclasses that declare them, where no such subclass
// exists yet: the tile kinds' colours and font size. The list may only shrink.
// Shown properties that the property editor means to show read-only, as value and type, with
// the reason. Only these may fall to its base editor.
const QHash<QString, QString> ShownReadOnly {
    { QStringLiteral("Symbol.location"), QStringLiteral("placed by dragging on the flowsheet") },
    { QStringLiteral("SymbolLabel.location"),
      QStringLiteral("placed by dragging on the flowsheet") },
    { QStringLiteral("zel::Parameter.value"),
      QStringLiteral("set through the parameter's own row, not as a script value") },
};

// Exceptions for membersExistInTheirClasses(), written as catalogue key, dot, member. A name
// listed here may be absent from its class; once the class has it, the test fails until the name
// is taken off.
const QStringList MembersOfSubclassesToCome {
    QStringLiteral("Tile.borderColor"),  QStringLiteral("Tile.checkedColor"),
    QStringLiteral("Tile.color"),        QStringLiteral("Tile.iconColor"),
    QStringLiteral("Tile.textColor"),    QStringLiteral("Tile.textSize"),
    QStringLiteral("Tile.titleTextColor"), QStringLiteral("Tile.titlebarColor")
};

// Classes the property editor meets without looking them up by name: the bases of a class it
// found and the classes of its object properties.
QHash<QString, const QMetaObject *> &reachedClasses()
{
    // Filled by reach() during initTestCase() and read by classByName(). Before that it is empty,
    // and classes known only as a base or a property type are not found.
    static QHash<QString, const QMetaObject *> classes;
    return classes;
}

// Enters a class, its bases and the classes of their properties, depth first. The map doubles as
// the record of visited classes, which is what ends the recursion when classes refer to each
// other.
void reach(const QMetaObject *meta)
{
    for (; meta; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        // A class in the map has had its bases entered too, or an outer call is still about to do
        // so, so the whole rest of the chain can be left out.
        if (reachedClasses().contains(name))
            return;
        // The entry is made before the properties are looked at: a class with a property of its
        // own type would otherwise recurse without end.
        reachedClasses().insert(name, meta);
        // Starts at propertyOffset() to take just the properties this class declares; inherited
        // ones come up when the loop reaches the base that declares them.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            // Null for plain values such as int or QString. For an enumeration declared with
            // Q_ENUM, Qt gives the class around it, so that class is entered as well.
            if (const QMetaObject *type = meta->property(i).metaType().metaObject())
                reach(type);
        }
    }
}

// The class behind a class name as the property editor finds it: the JSON type registry, the
// pointer type registered under the name, or a base or property class of one of those.
const QMetaObject *classByName(const QString &name)
{
    // The three sources are asked in a fixed order and the first hit wins. The result is null for
    // a name that none of them knows, which callers use to tell an enumeration entry or a wrong
    // name from a class.
    const zel::JsonTypeMapper *mapper = zel::JsonTypeMapper::instance();
    if (mapper->hasType(name))
        return mapper->typeMetaObject(name);
    // QObject classes are registered with the meta-type system as pointers, so "zel::Watlow" is
    // looked up as "zel::Watlow*".
    const QMetaType type = QMetaType::fromName((name + QLatin1Char('*')).toLatin1());
    if (type.isValid() && type.metaObject())
        return type.metaObject();
    return reachedClasses().value(name);
}

// True for a property, signal, slot or invokable of the class or of a base. Methods are compared
// by bare name, because the catalogue writes "tare" and not a signature; one matching overload is
// enough.
bool hasMember(const QMetaObject *meta, const QString &member)
{
    const QByteArray name = member.toLatin1();
    if (meta->indexOfProperty(name.constData()) >= 0)
        return true;
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name)
            return true;
    }
    return false;
}

// The enumeration behind an entry such as "zel::Controller::State", or an invalid one.
QMetaEnum enumByName(const QString &name)
{
    // The last "::" separates the enumeration from its class, which may itself be qualified:
    // "zel::Controller::State" splits into "zel::Controller" and "State". Without a separator the
    // index is -1 and the result is an invalid QMetaEnum.
    const qsizetype split = name.lastIndexOf(QLatin1String("::"));
    if (split <= 0)
        return {};
    const QMetaObject *meta = classByName(name.left(split));
    if (!meta)
        return {};
    // indexOfEnumerator() also searches the base classes and gives -1 for an unknown name.
    const int index = meta->indexOfEnumerator(name.mid(split + 2).toLatin1().constData());
    return index >= 0 ? meta->enumerator(index) : QMetaEnum();
}

} // namespace

// The embedded class descriptions: well-formed, kept in sorted order, and saying of each class
// what its class actually has.
class tst_ClassDescriptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void topLevelKeysAreSorted();
    void driverEntries_data();
    void driverEntries();
    void bronkhorstEntry();
    void lineInstrumentEntries_data();
    void lineInstrumentEntries();
    void framedInstrumentEntries();
    void modbusServerSide_data();
    void modbusServerSide();
    void wagoEntries();
    void icpDasEntry();
    void ecoLineEntry();
    void membersExistInTheirClasses();
    void enumerationKeysExist();
    void shownClassesAndEnumerationsHaveEntries();
    void subclassesAreDescribed();
    void extraEditorsAreModuleFiles();
    void templatesBuildTheirClass();
    void alignedEditTypes();
    void deviceTree();
    void loginProviderEditors();
    void shownPropertiesHaveEditors();

private:
    // The file's bytes are kept beside the parsed object because QJsonObject sorts its keys, so
    // the order in the file can be checked here alone.
    QByteArray m_text;
    QJsonObject m_catalogue;
};

// Loads the catalogue and makes its classes known. If a check fails here, Qt Test runs none of the
// tests, so they may take a parsed catalogue and registered types for granted.
void tst_ClassDescriptions::initTestCase()
{
    QFile file(QStringLiteral(":/doc/help/ClassDescriptions.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "the catalogue is embedded");
    m_text = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_text, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isObject());
    m_catalogue = document.object();

    // The registrations have to come before the loop below, which looks the types up by name and
    // would find few or none of them otherwise.
    qml_register_types_zel_serialize();
    qml_register_types_zel_math();
    qml_register_types_zel_core();
    qml_register_types_zel_drivers();
    qml_register_types_zel_automation();
    qml_register_types_zel_history();
    qml_register_types_zel_sampleplot();
    qml_register_types_app_core();
    qml_register_types_app_systemstate();
    qml_register_types_app_dashboard();
    // Walks from both kinds of name that classByName() accepts, the registered pointer type and
    // the JSON type. A class known both ways costs nothing extra, since reach() stops at a class
    // it has seen.
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        const QMetaType type = QMetaType::fromName((it.key() + QLatin1Char('*')).toLatin1());
        if (type.isValid())
            reach(type.metaObject());
        if (zel::JsonTypeMapper::instance()->hasType(it.key()))
            reach(zel::JsonTypeMapper::instance()->typeMetaObject(it.key()));
    }
}

void tst_ClassDescriptions::topLevelKeysAreSorted()
{
    // In the text itself, not just in the parsed object (which sorts anyway): entries added in
    // order merge without conflicts.
    QStringList keys;
    // Matches a key indented by exactly four spaces and opening an object, which is how the file
    // writes its top level. Members of an entry are indented deeper and do not match.
    const QRegularExpression topLevelKey(QStringLiteral("^    \"([^\"]+)\": \\{"),
                                         QRegularExpression::MultilineOption);
    for (auto it = topLevelKey.globalMatch(QString::fromUtf8(m_text)); it.hasNext();)
        keys.append(it.next().captured(1));
    // Guards the pattern itself: an entry with other indentation would be missing from the keys. A
    // key written twice shows up too, as the text has two and the parsed object one.
    QCOMPARE(keys.size(), m_catalogue.size());
    // The order is that of QString's comparison, by code unit: capitals come before small letters,
    // so "Tile" stands before "zel::Watlow", and "zel::Watlow" before "zel::WatlowLegacy".
    QStringList sorted = keys;
    sorted.sort();
    QCOMPARE(keys, sorted);
}

// Rows for drivers whose entry consists of a group, a description, an inline Modbus member and
// perhaps actions. An action is written as "member:label" and split at the colon, so neither half
// may contain one.
void tst_ClassDescriptions::driverEntries_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("Awt420") << "zel::Awt420"
                            << "ABB"
                            << "ABB AWT420 Transmitter" << QStringList {};
    QTest::newRow("EmotronDevice") << "zel::EmotronDevice"
                                   << "Emotron"
                                   << "Emotron motor controller" << QStringList {};
    QTest::newRow("Eurotherm") << "zel::Eurotherm"
                               << "Eurotherm"
                               << "Eurotherm temperature controller" << QStringList {};
    QTest::newRow("JumoDigiLineCR") << "zel::JumoDigiLineCR"
                                    << "JUMO"
                                    << "JUMO DigiLine CR/Ci" << QStringList {};
    QTest::newRow("JumoDigiLinePH") << "zel::JumoDigiLinePH"
                                    << "JUMO"
                                    << "JUMO DigiLine pH" << QStringList {};
    QTest::newRow("KellerDevice") << "zel::KellerDevice"
                                  << "Keller"
                                  << "Keller pressure sensor"
                                  << QStringList { "setZeroP1:Set Zero P1",
                                                   "resetZeroP1:Reset Zero P1",
                                                   "setZeroP2:Set Zero P2",
                                                   "resetZeroP2:Reset Zero P2" };
    QTest::newRow("Watlow") << "zel::Watlow"
                            << "Watlow"
                            << "Watlow (Map 2)" << QStringList {};
    QTest::newRow("WatlowLegacy") << "zel::WatlowLegacy"
                                  << "Watlow"
                                  << "Watlow Legacy (Map 1)" << QStringList {};
}

void tst_ClassDescriptions::driverEntries()
{
    QFETCH(QString, type);
    QFETCH(QString, group);
    QFETCH(QString, desc);
    QFETCH(QStringList, actions);
    QVERIFY(m_catalogue.contains(type));
    const QJsonObject entry = m_catalogue.value(type).toObject();
    QCOMPARE(entry.value("_group").toString(), group);
    QCOMPARE(entry.value("desc").toString(), desc);
    // These drivers have no template; templatesBuildTheirClass() lists the classes that do.
    QVERIFY(!entry.contains("_create"));
    const QJsonObject modbus = entry.value("modbus").toObject();
    QCOMPARE(modbus.value("visible").toBool(), true);
    QCOMPARE(modbus.value("inline").toBool(), true);
    QCOMPARE(modbus.value("desc").toString(), QStringLiteral("Modbus"));
    // Nothing else is shown: no controller, no auto-detection.
    QStringList members { "_group", "desc", "modbus" };
    for (const QString &action : actions) {
        // "setZeroP1:Set Zero P1" gives the member setZeroP1, whose desc must be "Set Zero P1".
        // The member name also joins the list of allowed keys.
        const QStringList parts = action.split(QLatin1Char(':'));
        const QJsonObject method = entry.value(parts[0]).toObject();
        QCOMPARE(method.value("visible").toBool(), true);
        QCOMPARE(method.value("desc").toString(), parts[1]);
        members.append(parts[0]);
    }
    // Both lists are sorted before the comparison because the actions stand in reading order, set
    // before reset. For the Keller sensor seven keys must remain: the three common ones and four
    // actions.
    QStringList keys = entry.keys();
    keys.sort();
    members.sort();
    QCOMPARE(keys, members);
}

// Not inline, with its flow controller shown through an overlay and two actions.
void tst_ClassDescriptions::bronkhorstEntry()
{
    const QJsonObject entry = m_catalogue.value("zel::BronkhorstDevice").toObject();
    QCOMPARE(entry.value("_group").toString(), QStringLiteral("Bronkhorst"));
    QCOMPARE(entry.value("desc").toString(), QStringLiteral("Bronkhorst MFC/DEPC"));
    // The exact key list makes an added or dropped member fail, even one that no check below looks
    // at.
    QStringList keys = entry.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({ "_group", "autoZero", "controller", "desc", "modbus", "wink" }));
    const QJsonObject modbus = entry.value("modbus").toObject();
    QCOMPARE(modbus.value("visible").toBool(), true);
    // The fallback true makes a missing "inline" fail as well; the entry has to say false
    // explicitly.
    QCOMPARE(modbus.value("inline").toBool(true), false);
    QCOMPARE(modbus.value("desc").toString(), QStringLiteral("Modbus"));
    const QJsonObject controller = entry.value("controller").toObject();
    QCOMPARE(controller.value("visible").toBool(), true);
    QCOMPARE(controller.value("desc").toString(), QStringLiteral("Controller"));
    // The overlay's key is the class name, "@" and a suffix. It names a second entry for
    // zel::Controller, the one that applies inside this device and is checked further down.
    QCOMPARE(controller.value("overlayType").toString(),
             QStringLiteral("zel::Controller@BronkhorstDevice"));
    for (const auto &[action, text] :
         { std::pair { "wink", "Wink" }, { "autoZero", "Auto Zero" } }) {
        QCOMPARE(entry.value(action).toObject().value("visible").toBool(), true);
        QCOMPARE(entry.value(action).toObject().value("desc").toString(), QLatin1String(text));
    }
    const QJsonObject overlay = m_catalogue.value("zel::Controller@BronkhorstDevice").toObject();
    // The overlay mentions just this one member.
    QCOMPARE(overlay.keys(), QStringList("batchControlEnabled"));
    QCOMPARE(overlay.value("batchControlEnabled").toObject().value("desc").toString(),
             QStringLiteral("Enable Batch Control"));
    QCOMPARE(overlay.value("batchControlEnabled").toObject().value("visible").toBool(), true);
}

// The last column is the name of the member that holds the protocol object. Most rows call it
// "protocol", while two Kern balances name it after their client.
void tst_ClassDescriptions::lineInstrumentEntries_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("client");

    QTest::newRow("Kern precision") << "zel::KernPrecisionBalance" << "KERN"
                                    << "Kern Precision Balance" << "protocol";
    QTest::newRow("Kern PCB") << "zel::KernPrecisionBalancePcb" << "KERN"
                              << "Kern Precision Balance Legacy" << "protocol";
    QTest::newRow("Kern EOC") << "zel::KernEoc" << "KERN" << "Kern EOC Balance"
                              << "kernEocClient";
    QTest::newRow("Kern KCP") << "zel::KernKcp" << "KERN" << "Kern T572-57-A" << "kcpClient";
    QTest::newRow("Ohaus") << "zel::OhausPioneer" << "OHAUS" << "OHAUS Pioneer" << "protocol";
    QTest::newRow("Mettler Toledo") << "zel::MettlerToledoMx" << "Mettler Toledo"
                                    << "Mettler Toledo MX Balance" << "protocol";
    QTest::newRow("Pfeiffer") << "zel::PfeifferPump" << "Pfeiffer Vacuum" << "Pfeiffer Pump"
                              << "protocol";
}

// What the property editor offers for the framed-protocol instruments: their actions, the
// connections a Cubis may use, the Meinsberg labels, and a new MT-SICS balance on TCP.
void tst_ClassDescriptions::framedInstrumentEntries()
{
    // Gives the label of a visible member and an empty string otherwise, so one comparison with
    // the expected text checks that the class, the member and its visibility are all there.
    const auto label = [this](const char *type, const char *member) {
        const QJsonObject entry = m_catalogue.value(QLatin1String(type)).toObject();
        const QJsonObject m = entry.value(QLatin1String(member)).toObject();
        return m.value("visible").toBool() ? m.value("desc").toString() : QString();
    };
    QCOMPARE(label("zel::MettlerToledoMx", "tare"), QStringLiteral("Tare"));
    QCOMPARE(label("zel::MettlerToledoMx", "clearTare"), QStringLiteral("Clear Tare"));
    QCOMPARE(label("zel::MettlerToledoMx", "adjustInternal"), QStringLiteral("Calibrate"));
    // The template is nested as the objects are: the balance holds an MtSicsClient as its
    // protocol, and that holds a TcpConnection. Each level names its class in "@type".
    const QJsonObject create =
        m_catalogue.value("zel::MettlerToledoMx").toObject().value("_create").toObject();
    QCOMPARE(create.value("@type").toString(), QStringLiteral("zel::MettlerToledoMx"));
    const QJsonObject protocol = create.value("protocol").toObject();
    QCOMPARE(protocol.value("@type").toString(), QStringLiteral("zel::MtSicsClient"));
    QCOMPARE(protocol.value("connection").toObject().value("@type").toString(),
             QStringLiteral("zel::TcpConnection"));
    QCOMPARE(m_catalogue.value("zel::MtSicsClient").toObject().value("desc").toString(),
             QStringLiteral("Mettler Toledo SICS Client"));

    const QJsonObject cubis = m_catalogue.value("zel::SartoriusCubis").toObject();
    QCOMPARE(cubis.value("_group").toString(), QStringLiteral("Sartorius"));
    QCOMPARE(cubis.value("desc").toString(), QStringLiteral("Sartorius Cubis MSE"));
    QCOMPARE(label("zel::SartoriusCubis", "connection"), QStringLiteral("Connection"));
    QCOMPARE(cubis.value("connection").toObject().value("inline").toBool(), true);
    // A QJsonArray comparison includes the order, so TCP must be offered before serial.
    QCOMPARE(cubis.value("connection").toObject().value("subclasses").toArray(),
             QJsonArray({ "zel::TcpConnection", "zel::SerialConnection" }));
    for (const char *action : { "tare", "zero", "calibrate", "beep" }) {
        // The expected label is the member's name with a capital first letter: "beep" must read
        // "Beep".
        QString expected = QString::fromLatin1(action);
        expected[0] = expected[0].toUpper();
        QCOMPARE(label("zel::SartoriusCubis", action), expected);
    }

    for (const char *type : { "zel::MeinsbergProtocol", "zel::MeinsbergSensor" })
        QCOMPARE(m_catalogue.value(QLatin1String(type)).toObject().value("_group").toString(),
                 QStringLiteral("Meinsberg"));
    QCOMPARE(m_catalogue.value("zel::MeinsbergProtocol").toObject().value("desc").toString(),
             QStringLiteral("Meinsberg Bus"));
    QCOMPARE(m_catalogue.value("zel::MeinsbergSensor").toObject().value("desc").toString(),
             QStringLiteral("Meinsberg Sensor"));
    QCOMPARE(label("zel::MeinsbergSensor", "ignoreIoErrors"), QStringLiteral("Ignore I/O errors"));
    QCOMPARE(label("zel::MeinsbergSensor", "connection"), QStringLiteral("Connection"));
    QCOMPARE(label("zel::MeinsbergConnection", "bus"), QStringLiteral("Meinsberg Bus"));
    QCOMPARE(label("zel::MeinsbergConnection", "node"), QStringLiteral("Meinsberg Node Id"));
    // A description alone is not enough: the reader can make an object from a type name only if
    // the name is in the JSON type registry.
    for (const char *type : { "zel::MettlerToledoMx", "zel::MtSicsClient", "zel::SartoriusCubis",
                              "zel::MeinsbergProtocol", "zel::MeinsbergSensor",
                              "zel::MeinsbergConnection", "zel::PfeifferPump" })
        QVERIFY2(zel::JsonTypeMapper::instance()->hasType(QLatin1String(type)), type);
}

// The protocol of a line instrument is edited in place, under its device.
void tst_ClassDescriptions::lineInstrumentEntries()
{
    QFETCH(QString, type);
    QFETCH(QString, group);
    QFETCH(QString, desc);
    QFETCH(QString, client);

    const QJsonObject entry = m_catalogue.value(type).toObject();
    QCOMPARE(entry.value("_group").toString(), group);
    QCOMPARE(entry.value("desc").toString(), desc);
    // The member's name differs between the instruments, but it has to read "Protocol" and be
    // inline in all of them.
    const QJsonObject member = entry.value(client).toObject();
    QCOMPARE(member.value("desc").toString(), QStringLiteral("Protocol"));
    QCOMPARE(member.value("inline").toBool(), true);
    QVERIFY(zel::JsonTypeMapper::instance()->hasType(type));
}

// An empty list column marks a class without a list of its own to check. An empty group is the
// expected result for an entry without "_group", since a missing value reads as an empty string.
void tst_ClassDescriptions::modbusServerSide_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("element");
    QTest::newRow("bridge") << "zel::ModbusBridge" << "Modbus" << "Modbus Bridge" << "parameters"
                            << "zel::ModbusBridgeParameter";
    QTest::newRow("device") << "zel::ModbusDevice" << "Modbus" << "Modbus Device (Generic)"
                            << "mapping" << "zel::ModbusDeviceParameter";
    QTest::newRow("server") << "zel::ModbusTcpServer" << "Modbus" << "Modbus TCP Server"
                            << QString() << QString();
    QTest::newRow("node") << "zel::ModbusServerNode" << QString() << "Modbus Server Node"
                          << QString() << QString();
    QTest::newRow("mapping") << "zel::ModbusMapping" << QString() << "Modbus Mapping"
                             << QString() << QString();
}

// The Modbus classes a user adds to the device tree, and the entries of their lists, are made
// from the type names the catalogue offers.
void tst_ClassDescriptions::modbusServerSide()
{
    QFETCH(QString, type);
    QFETCH(QString, group);
    QFETCH(QString, desc);
    QFETCH(QString, list);
    QFETCH(QString, element);
    const QJsonObject entry = m_catalogue.value(type).toObject();
    QCOMPARE(entry.value("_group").toString(), group);
    QCOMPARE(entry.value("desc").toString(), desc);
    QVERIFY(zel::JsonTypeMapper::instance()->hasType(type));
    // The checks below concern the class offered for the entries of a list, so rows without a list
    // end here.
    if (list.isEmpty())
        return;
    const QJsonArray subclasses = entry.value(list).toObject().value("subclasses").toArray();
    // The list must offer exactly this one class. It must also be registered, so that it can be
    // made, and described, so that it can be shown.
    QCOMPARE(subclasses, QJsonArray({ element }));
    QVERIFY(zel::JsonTypeMapper::instance()->hasType(element));
    QVERIFY(m_catalogue.contains(element));
}

// The coupler offers its clamps in its own list, not in the device tree.
void tst_ClassDescriptions::wagoEntries()
{
    const QJsonObject coupler = m_catalogue.value("zel::WagoFieldbus").toObject();
    QCOMPARE(coupler.value("_group").toString(), QStringLiteral("WAGO"));
    QCOMPARE(coupler.value("desc").toString(), QStringLiteral("WAGO 750-352/362 Fieldbus Coupler"));
    const QJsonObject client = coupler.value("modbusTcpClient").toObject();
    QCOMPARE(client.value("desc").toString(), QStringLiteral("ModbusTCP"));
    // As with the Bronkhorst device, the fallback makes a missing "inline" fail: the coupler's
    // client must be marked as not inline.
    QCOMPARE(client.value("inline").toBool(true), false);
    QCOMPARE(coupler.value("verifyConfig").toObject().value("desc").toString(),
             QStringLiteral("Verify Config"));
    const QJsonObject autoConfig = coupler.value("autoConfig").toObject();
    QCOMPARE(autoConfig.value("desc").toString(), QStringLiteral("Auto Config"));
    QCOMPARE(autoConfig.value("confirm").toString(),
             QStringLiteral("Are you sure you want to auto-configure the WAGO?\nThis may result in "
                            "the removal of already configured modules that don't match the "
                            "current configuration."));

    const QJsonObject clamps = coupler.value("clamps").toObject();
    QCOMPARE(clamps.value("desc").toString(), QStringLiteral("Clamps"));
    QCOMPARE(clamps.value("subclasses_desc").toString(), QStringLiteral("Fieldbus Clamp"));
    // The order counts twice: the catalogue must list the clamps in this order, and descs below is
    // matched to them by index.
    const QStringList offered { "zel::WagoFieldbusDigitalOutput", "zel::WagoFieldbusDigitalInput",
                                "zel::WagoFieldbusAnalogOutput", "zel::WagoFieldbusAnalogInput",
                                "zel::WagoFieldbusFrequency",    "zel::WagoFieldbusPWM" };
    QStringList listed;
    for (const QJsonValue &v : clamps.value("subclasses").toArray())
        listed.append(v.toString());
    QCOMPARE(listed, offered);
    const QJsonArray tree =
            m_catalogue.value("zel::DeviceTree").toObject().value("deviceTree").toObject().value(
                    "subclasses").toArray();
    QVERIFY(tree.contains(QJsonValue("zel::WagoFieldbus")));
    const QStringList descs { "WAGO 750-5xx Digital Output", "WAGO 750-4xx Digital Input",
                              "WAGO 750-5xx Analog Output",  "WAGO 750-4xx Analog Input",
                              "WAGO 750-404/000-003 Frequency Counter",
                              "WAGO 750-511 Pulse Width Output" };
    for (int i = 0; i < offered.size(); ++i) {
        QVERIFY(zel::JsonTypeMapper::instance()->hasType(offered[i]));
        // A clamp has its place in a coupler's clamp list. Listed in the device tree as well, it
        // could be added there without a coupler.
        QVERIFY(!tree.contains(QJsonValue(offered[i])));
        const QJsonObject entry = m_catalogue.value(offered[i]).toObject();
        // The desc is the whole entry: no group, no template and no member hints.
        QCOMPARE(entry.keys(), QStringList { "desc" });
        QCOMPARE(entry.value("desc").toString(), descs[i]);
    }

    const QJsonObject create = coupler.value("_create").toObject();
    QCOMPARE(create.value("@type").toString(), QStringLiteral("zel::WagoFieldbus"));
    const QJsonObject tcp = create.value("modbusTcpClient").toObject();
    QCOMPARE(tcp.value("@type").toString(), QStringLiteral("zel::ModbusTcpClient"));
    const QJsonObject connection = tcp.value("connection").toObject();
    QCOMPARE(connection.value("@type").toString(), QStringLiteral("zel::TcpConnection"));
    QCOMPARE(connection.value("port").toInt(), 502);
    // The address is the installation's setting, not the file's.
    QVERIFY(!connection.contains("host"));
    // Looked up through ClassDescriptions, the same template does have a host, filled in from the
    // static setting. The raw JSON above must not contain one.
    QCOMPARE(ClassDescriptions().lookupType("zel::WagoFieldbus")
                     .value("_create").toMap().value("modbusTcpClient").toMap()
                     .value("connection").toMap().value("host").toString(),
             ClassDescriptions::couplerHost());

    // Every conversion has its display text, and nothing else is listed.
    const QJsonObject conversions =
            m_catalogue.value("zel::WagoFieldbusIOModule::ConversionType").toObject();
    // The enumerators are taken from the meta-object, so a conversion added to the enumeration
    // without a text fails here, and so does a text without an enumerator. The names are sorted
    // because QJsonObject::keys() returns its keys sorted.
    const QMetaEnum meta = QMetaEnum::fromType<zel::WagoFieldbusIOModule::ConversionType>();
    QStringList keys;
    for (int i = 0; i < meta.keyCount(); ++i)
        keys.append(QString::fromLatin1(meta.key(i)));
    keys.sort();
    QCOMPARE(conversions.keys(), keys);
    QCOMPARE(conversions.value("PT100").toString(),
             QStringLiteral("PT100/PT1000/TC [-200..850] (461, 469)"));
}

// A module added by the user gets its own TCP client with a TCP connection, and no channels.
void tst_ClassDescriptions::icpDasEntry()
{
    const QJsonObject entry = m_catalogue.value("zel::IcpDasET7000").toObject();
    QCOMPARE(entry.value("_group").toString(), QStringLiteral("ICP DAS"));
    QCOMPARE(entry.value("desc").toString(), QStringLiteral("ICP DAS ET7XXX"));
    QCOMPARE(entry.keys(), QStringList({ "_create", "_group", "desc", "modbusTcpClient" }));
    const QJsonObject client = entry.value("modbusTcpClient").toObject();
    QCOMPARE(client.value("visible").toBool(), true);
    QCOMPARE(client.value("inline").toBool(), true);
    QCOMPARE(client.value("desc").toString(), QStringLiteral("ModbusTCP"));

    // The template is built as an object here, since that the client gets its connection and the
    // module starts without channels can be seen only on a real device.
    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    // The reader uses the fixture's factories, so the context factory has to be registered before
    // anything is constructed.
    zel::JsonContext reader(&fixture.factories);
    // The result is owned here; no parent is passed that could delete it a second time.
    std::unique_ptr<QObject> made(
        reader.constructFromJson(QString(), entry.value("_create"), nullptr));
    auto *device = qobject_cast<zel::IcpDasET7000 *>(made.get());
    QVERIFY(device);
    // The connection's class comes from the template's nested "@type"; the cast gives null, and
    // fails the check, for another kind.
    QVERIFY(qobject_cast<zel::TcpConnection *>(device->modbusTcpClient()->connection()));
    QCOMPARE(device->digitalInputs() + device->digitalOutputs() + device->analogInputs()
                 + device->analogOutputs(),
             0);
    QVERIFY(device->parmKeys().isEmpty());
}

// The cycle's progress is shown among the advanced properties.
void tst_ClassDescriptions::ecoLineEntry()
{
    const QJsonObject entry = m_catalogue.value("zel::JumoEcoLine").toObject();
    QCOMPARE(entry.value("_group").toString(), QStringLiteral("JUMO"));
    QCOMPARE(entry.value("desc").toString(), QStringLiteral("JUMO EcoLine NTU"));
    const QJsonObject modbus = entry.value("modbus").toObject();
    QCOMPARE(modbus.value("visible").toBool(), true);
    QCOMPARE(modbus.value("inline").toBool(), true);
    QCOMPARE(modbus.value("desc").toString(), QStringLiteral("Modbus"));
    // These members report the state of a measurement, so they are tagged as advanced and given
    // the edit type "default", the read-only view that shownPropertiesHaveEditors() passes over.
    const QList<std::pair<QString, QString>> shown { { "measuring", "Measuring" },
                                                     { "measureSuccess", "Measure Successes" },
                                                     { "measureFail", "Measure Errors" },
                                                     { "measureState", "State" } };
    for (const auto &[name, desc] : shown) {
        const QJsonObject member = entry.value(name).toObject();
        QCOMPARE(member.value("desc").toString(), desc);
        QCOMPARE(member.value("visible").toBool(), true);
        QCOMPARE(member.value("advanced").toBool(), true);
        QCOMPARE(member.value("editType").toString(), QStringLiteral("default"));
    }
    QCOMPARE(entry.keys(),
             QStringList({ "_group", "desc", "measureFail", "measureState", "measureSuccess",
                           "measuring", "modbus" }));
}

// Every class, overlay and enumeration entry names something real: members are properties or
// invokables of the class or a base (of the overlaid class for an overlay), enumeration texts
// are keyed by real enumerators.
void tst_ClassDescriptions::membersExistInTheirClasses()
{
    // Unknown names are collected and reported together at the end, so one run shows the whole
    // list instead of stopping at the first.
    QStringList unknown;
    int classes = 0;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        const QString name = it.key();
        const QJsonObject entry = it.value().toObject();
        // An overlay is checked against the class before the "@":
        // "zel::Controller@BronkhorstDevice" uses the members of zel::Controller. A key without
        // "@" is its own owner.
        const QString owner = name.section(QLatin1Char('@'), 0, 0);
        const QMetaObject *meta = classByName(owner);
        if (!meta) {
            // A key that is not a class may still be an enumeration, whose texts another test
            // checks. What is neither must be listed in NotYetBuilt.
            if (enumByName(name).isValid())
                continue; // enumerationKeysExist
            if (!NotYetBuilt.contains(name))
                unknown.append(name);
            continue;
        }
        ++classes;
        QCOMPARE(NotYetBuilt.contains(name), false);
        if (name.contains(QLatin1Char('@')))
            QVERIFY2(!name.section(QLatin1Char('@'), 1).isEmpty(), qPrintable(name));
        for (auto member = entry.begin(); member != entry.end(); ++member) {
            const QString key = member.key();
            // These keys describe the entry itself (group, template, editor, texts) and are not
            // members of the class.
            if (key.startsWith(QLatin1Char('_')) || key == QLatin1String("desc")
                || key == QLatin1String("summary"))
                continue;
            // A member entry is a text or an object of hint keys.
            const QString qualified = name + QLatin1String(".") + key;
            // There are three outcomes. A member the class has must not be on the exception list,
            // one it lacks must be on it, and a value that is neither text nor object is reported
            // whatever its name.
            if (!(member->isString() || member->isObject()))
                unknown.append(qualified);
            else if (hasMember(meta, key))
                QVERIFY2(!MembersOfSubclassesToCome.contains(qualified), qPrintable(qualified));
            else if (!MembersOfSubclassesToCome.contains(qualified))
                unknown.append(qualified);
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1String(", "))));
    // Keeps the sweep from passing emptily: with broken type lookups few entries would count as
    // classes.
    QVERIFY(classes > 100);
}

void tst_ClassDescriptions::enumerationKeysExist()
{
    int enumerations = 0;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        // The lookups are asked in the same order as in membersExistInTheirClasses(), so an entry
        // is handled by exactly one of the two tests.
        if (classByName(it.key()))
            continue;
        const QMetaEnum meta = enumByName(it.key());
        if (!meta.isValid())
            continue; // membersExistInTheirClasses names it
        ++enumerations;
        const QJsonObject entry = it.value().toObject();
        for (auto key = entry.begin(); key != entry.end(); ++key) {
            // "desc" describes the enumeration as a whole and is not an enumerator.
            if (key.key() == QLatin1String("desc"))
                continue;
            bool found = false;
            // The flag is needed because keyToValue() returns -1 for an unknown key, and -1 may
            // also be a real enumerator's value.
            meta.keyToValue(key.key().toLatin1().constData(), &found);
            QVERIFY2(found, qPrintable(it.key() + QLatin1String("::") + key.key()));
            QVERIFY2(key->isString(), qPrintable(it.key() + QLatin1String("::") + key.key()));
        }
    }
    // An exact count: an entry that stops resolving to an enumeration is skipped above and is
    // noticed here. Adding an enumeration entry means raising this number.
    QCOMPARE(enumerations, 25);
    // The texts the combo boxes show, as the user reads them.
    QCOMPARE(m_catalogue.value("zel::SerialConnection::StopBits").toObject(),
             QJsonObject({ { "OneStop", "1" }, { "OneAndHalfStop", "1.5" }, { "TwoStop", "2" } }));
    QCOMPARE(m_catalogue.value("AccountManager::EntropyMode").toObject(),
             QJsonObject({ { "EntropyDontCare", "Low" }, { "EntropyHigh", "High" } }));
}

// Every class that a property editor shows and every enumeration a shown property of it has
// are described: without an entry the editor shows the bare enumerator names and numbers
// ("1 - AlignLeft") and the log says "Missing class description". Shown are the dashboards,
// their settings, and every registered class of a project's objects that derives from a
// described class (a tile kind, a device, a filter, ...), found by walking the registered
// types; enumerations are those of the writable members they do not hide.
void tst_ClassDescriptions::shownClassesAndEnumerationsHaveEntries()
{
    const zel::JsonTypeMapper *mapper = zel::JsonTypeMapper::instance();
    // Asks about this very class, not its bases; the walk below goes through the bases itself.
    const auto described = [this](const QMetaObject *meta) {
        return m_catalogue.contains(QString::fromLatin1(meta->className()));
    };
    // The member's entry in the nearest class of the chain that describes it.
    const auto memberHidden = [this](const QMetaObject *meta, const QString &member) {
        // The nearest entry decides, so a subclass can show again what its base hides. An entry
        // that is a plain text, or has no "visible", does not hide the member, and neither does a
        // chain that never mentions it.
        for (; meta; meta = meta->superClass()) {
            const QJsonValue entry = m_catalogue.value(QString::fromLatin1(meta->className()))
                                             .toObject()
                                             .value(member);
            if (!entry.isUndefined())
                return entry.toObject().value(QLatin1String("visible")) == QJsonValue(false);
        }
        return false;
    };
    // Type ids are handed out in order: the one registered last ends the walk.
    struct Last
    {
    };
    const int last = qRegisterMetaType<Last>();
    // The two dashboard classes are put in by hand and are checked however the walk turns out.
    QList<const QMetaObject *> shown { &Dashboard::staticMetaObject,
                                       &DashboardManager::staticMetaObject };
    for (int id = QMetaType::User + 1; id < last; ++id) {
        const QMetaType type(id);
        // Leaves registered pointers to QObject classes; value types, enumerations and ids without
        // a type drop out.
        if (!type.isValid() || !type.flags().testFlag(QMetaType::PointerToQObject))
            continue;
        const QMetaObject *meta = type.metaObject();
        if (!meta || shown.contains(meta))
            continue;
        // A class is shown when it is described itself, or when a base is described and the JSON
        // registry has a name for it. An abstract helper between a base and its kinds, not
        // registered by name, is therefore not asked for an entry.
        bool derived = false;
        for (const QMetaObject *base = meta->superClass(); base && !derived;
             base = base->superClass())
            derived = described(base);
        if (described(meta) || (derived && !mapper->typeName(meta).isEmpty()))
            shown.append(meta);
    }
    // Guards against a walk that finds next to nothing and so reports nothing missing.
    QVERIFY(shown.size() > 50);
    QStringList missing;
    for (const QMetaObject *meta : std::as_const(shown)) {
        const QString name = QString::fromLatin1(meta->className());
        // Reached by classes that came in through a described base. They are reported, and their
        // enumerations are still checked so that both gaps appear in one run.
        if (!described(meta))
            missing.append(name);
        // Starts at 0, so inherited properties are checked for each class too: a member hidden by
        // one subclass may be visible in another.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isEnumType() || !property.isWritable()
                || memberHidden(meta, QString::fromLatin1(property.name())))
                continue;
            // The meta-type's name is fully qualified, such as "zel::Controller::State", and so
            // matches the form of the catalogue's keys.
            const QString enumeration = QString::fromLatin1(property.metaType().name());
            if (!m_catalogue.contains(enumeration))
                missing.append(enumeration + QLatin1String(" (") + name + QLatin1Char('.')
                               + QString::fromLatin1(property.name()) + QLatin1Char(')'));
        }
    }
    missing.removeDuplicates();
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

// Every class a list may create is described, and no two of one list read the same.
void tst_ClassDescriptions::subclassesAreDescribed()
{
    int lists = 0;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        for (auto member = entry.begin(); member != entry.end(); ++member) {
            // For a member that is a plain text, toObject() gives an empty object, so the lookup
            // yields undefined and the member is skipped.
            const QJsonValue subclasses = member->toObject().value("subclasses");
            if (subclasses.isUndefined())
                continue;
            ++lists;
            const QString where = it.key() + QLatin1String(".") + member.key();
            // A "subclasses" key must lead somewhere: an empty list would offer the user nothing
            // to create.
            QVERIFY2(subclasses.isArray() && !subclasses.toArray().isEmpty(), qPrintable(where));
            QStringList descs;
            for (const QJsonValue &name : subclasses.toArray()) {
                // The description is what the user picks from. A name with a typing error has no
                // entry and fails here with an empty text.
                const QString desc =
                        m_catalogue.value(name.toString()).toObject().value("desc").toString();
                QVERIFY2(!desc.isEmpty(), qPrintable(where + QLatin1String(": ") + name.toString()));
                QVERIFY2(classByName(name.toString()),
                         qPrintable(where + QLatin1String(": ") + name.toString()));
                descs.append(desc);
            }
            // removeDuplicates() returns how many it removed, so 0 means that the descriptions
            // within this list are all different.
            QCOMPARE(descs.removeDuplicates(), 0);
        }
    }
    // A lower bound, so new lists need no change here, while a renamed key that hides the lists
    // from the loop fails.
    QVERIFY(lists >= 14);
}

// An extra editor is a QML document of the module it names.
void tst_ClassDescriptions::extraEditorsAreModuleFiles()
{
    // The check is made on the source tree, two levels above the test data directory, not on the
    // built modules.
    const QDir sources(QStringLiteral(ZEL_TEST_DATA_DIR "/../.."));
    QStringList named;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        const QJsonValue editor = it.value().toObject().value("_editor");
        if (editor.isUndefined())
            continue;
        const QString module = editor.toObject().value("module").toString();
        const QString type = editor.toObject().value("type").toString();
        QVERIFY2(module.startsWith(QLatin1String("app.")), qPrintable(it.key()));
        // mid(4) cuts off "app.": the module "app.configeditor" with the type LoginProviderEditor
        // becomes app/configeditor/LoginProviderEditor.qml.
        const QString file = sources.filePath(module.mid(4).prepend(QLatin1String("app/"))
                                              + QLatin1Char('/') + type + QLatin1String(".qml"));
        // Works in both directions: a named editor must exist unless it is listed as not yet
        // built, and a listed one must not exist.
        QCOMPARE(QFileInfo::exists(file), !NotYetBuilt.contains(type));
        named.append(type);
    }
    // An editor on the list has to be named by some entry, or the exception serves nothing. Names
    // that do not look like editors are left to membersExistInTheirClasses().
    for (const QString &type : NotYetBuilt) {
        if (type.endsWith(QLatin1String("Editor")) || type.startsWith(QLatin1String("PropertyEdit")))
            QVERIFY2(named.contains(type), qPrintable(type));
    }
}

// The seven templates build an object of their class through the object reader; the coupler's
// address is the setting handed to the catalogue, a loopback one here.
void tst_ClassDescriptions::templatesBuildTheirClass()
{
    // The host is a static setting, set before the templates are fetched and put back after the
    // loop, since other tests in this process read it too.
    ClassDescriptions::setCouplerHost(QStringLiteral("127.0.0.1"));
    const ClassDescriptions descriptions;
    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::DeviceBase::staticMetaObject);
    zel::JsonContext reader(&fixture.factories);
    QStringList templates;
    QStringList modbusTemplates;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        if (!it.value().toObject().contains("_create"))
            continue;
        templates.append(it.key());
        // The hints come from ClassDescriptions and not from m_catalogue, because the coupler's
        // host is filled in there; the raw JSON has none.
        const QVariantMap hints = descriptions.objectHintsForName(it.key());
        const QJsonObject create = QJsonObject::fromVariantMap(hints.value("_create").toMap());
        // A template must build the class it stands under, first by its declared type and then,
        // below, by the object that results.
        QCOMPARE(create.value("@type").toString(), it.key());
        std::unique_ptr<QObject> made(reader.constructFromJson(QString(), create, nullptr));
        QVERIFY2(made, qPrintable(it.key()));
        // Comparing meta-objects asks for exactly this class; a qobject_cast would accept a
        // subclass as well.
        QCOMPARE(made->metaObject(), classByName(it.key()));
        if (auto *coupler = qobject_cast<zel::WagoFieldbus *>(made.get())) {
            auto *tcp = qobject_cast<zel::TcpConnection *>(coupler->modbusTcpClient()->connection());
            QVERIFY(tcp);
            QCOMPARE(tcp->host(), QStringLiteral("127.0.0.1"));
            // The template's own port, as the catalogue writes it (nothing connects here).
            const QJsonObject connection = create.value("modbusTcpClient")
                                                   .toObject()
                                                   .value("connection")
                                                   .toObject();
            QVERIFY(connection.contains("port"));
            QCOMPARE(tcp->port(), connection.value("port").toInt());
        }
        // Every Modbus TCP network a template makes starts at the protocol's own port.
        QList<zel::ModbusTcpClient *> networks = made->findChildren<zel::ModbusTcpClient *>();
        // findChildren() does not include the object it is called on, so a template that is itself
        // a Modbus TCP client is added by hand.
        if (auto *client = qobject_cast<zel::ModbusTcpClient *>(made.get()))
            networks.append(client);
        if (!networks.isEmpty())
            modbusTemplates.append(it.key());
        for (zel::ModbusTcpClient *network : std::as_const(networks)) {
            auto *tcp = qobject_cast<zel::TcpConnection *>(network->connection());
            QVERIFY2(tcp, qPrintable(it.key()));
            QVERIFY2(tcp->port() == zel::TcpConnection::DefaultPort,
                     qPrintable(it.key() + QLatin1String(": port ")
                                + QString::number(tcp->port())));
        }
    }
    ClassDescriptions::setCouplerHost(ClassDescriptions::DefaultCouplerHost);
    // The loop runs over a QJsonObject, whose keys are sorted, so both lists arrive in
    // alphabetical order. The balance and the RTU client are in the first and not in the second,
    // as neither makes a Modbus TCP network.
    QCOMPARE(templates,
             QStringList({ "zel::ClickPLC", "zel::HuberPilotOneModbusTcp", "zel::IcpDasET7000",
                           "zel::MettlerToledoMx", "zel::ModbusRtuClient", "zel::ModbusTcpClient",
                           "zel::WagoFieldbus" }));
    QCOMPARE(modbusTemplates,
             QStringList({ "zel::ClickPLC", "zel::HuberPilotOneModbusTcp", "zel::IcpDasET7000",
                           "zel::ModbusTcpClient", "zel::WagoFieldbus" }));
}

// The edit types the property editor knows, where the configuration named its own.
void tst_ClassDescriptions::alignedEditTypes()
{
    const QJsonObject config = m_catalogue.value("Config").toObject();
    const QList<std::pair<const char *, const char *>> expected {
        { "projectPath", "filename" }, { "configPath", "filename" }, { "logDirectory", "path" },
        { "reportDirectory", "path" }, { "systemDisplayUnitMap", "textarea" } };
    for (const auto &[member, editType] : expected)
        QCOMPARE(config.value(QLatin1String(member)).toObject().value("editType").toString(),
                 QLatin1String(editType));
    // A new edit type in the catalogue must be added here; a misspelt one fails with the class and
    // member that use it.
    const QStringList known { "path", "filename", "quantity", "font", "objectRef", "action",
                              "expression", "textarea", "projectcolor", "objectRefList",
                              "password", "confirmFolder", "default" };
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        for (auto member = entry.begin(); member != entry.end(); ++member) {
            const QJsonValue editType = member->toObject().value("editType");
            if (!editType.isUndefined())
                QVERIFY2(known.contains(editType.toString()),
                         qPrintable(it.key() + QLatin1String(".") + member.key()));
        }
    }
    // The array comparison fixes the order in which the login providers are offered.
    QCOMPARE(m_catalogue.value("AccountManager").toObject().value("loginProviders").toObject()
                     .value("subclasses").toArray(),
             QJsonArray({ "DbLoginProvider", "MemoryLoginProvider", "FileLoginProvider" }));
}

void tst_ClassDescriptions::deviceTree()
{
    const QJsonObject tree
        = m_catalogue.value("zel::DeviceTree").toObject().value("deviceTree").toObject();
    QCOMPARE(tree.value("visible").toBool(), true);
    QCOMPARE(tree.value("desc").toString(), QStringLiteral("Device Tree"));
    QCOMPARE(tree.value("subclasses_desc").toString(), QStringLiteral("Device or Parameter"));
    QStringList classes;
    for (const QJsonValue &v : tree.value("subclasses").toArray())
        classes.append(v.toString());
    // An exact count, so a class added to the tree or taken from it needs a change here. Together
    // with the next check it means 48 different names.
    QCOMPARE(classes.size(), 48);
    QCOMPARE(classes.removeDuplicates(), 0);
    // Pairs a type name with the meta-object of the class it must produce. The classes are named
    // in code, so renaming one breaks the build instead of slipping past a text comparison.
    const std::pair<const char *, const QMetaObject *> drivers[] = {
        { "zel::Awt420", &zel::Awt420::staticMetaObject },
        { "zel::BronkhorstDevice", &zel::BronkhorstDevice::staticMetaObject },
        { "zel::EmotronDevice", &zel::EmotronDevice::staticMetaObject },
        { "zel::Eurotherm", &zel::Eurotherm::staticMetaObject },
        { "zel::IcpDasET7000", &zel::IcpDasET7000::staticMetaObject },
        { "zel::JumoDigiLineCR", &zel::JumoDigiLineCR::staticMetaObject },
        { "zel::JumoDigiLinePH", &zel::JumoDigiLinePH::staticMetaObject },
        { "zel::JumoEcoLine", &zel::JumoEcoLine::staticMetaObject },
        { "zel::KellerDevice", &zel::KellerDevice::staticMetaObject },
        { "zel::Watlow", &zel::Watlow::staticMetaObject },
        { "zel::WatlowLegacy", &zel::WatlowLegacy::staticMetaObject },
        { "zel::ModbusTcpClient", &zel::ModbusTcpClient::staticMetaObject },
        { "zel::ModbusRtuClient", &zel::ModbusRtuClient::staticMetaObject },
        { "zel::ModbusBridge", &zel::ModbusBridge::staticMetaObject },
        { "zel::ModbusDevice", &zel::ModbusDevice::staticMetaObject },
        { "zel::ModbusTcpServer", &zel::ModbusTcpServer::staticMetaObject },
    };
    for (const auto &[name, meta] : drivers) {
        QVERIFY2(classes.contains(QLatin1String(name)), name);
        // Every class offered is made from its type name.
        QCOMPARE(zel::JsonTypeMapper::instance()->typeMetaObject(QLatin1String(name)), meta);
    }
}

// Each login provider type opens the editor of its users and roles; the role editor shows the
// rights only.
void tst_ClassDescriptions::loginProviderEditors()
{
    for (const char *type : { "DbLoginProvider", "FileLoginProvider", "MemoryLoginProvider" }) {
        const QJsonObject editor =
                m_catalogue.value(QLatin1String(type)).toObject().value("_editor").toObject();
        QCOMPARE(editor.value("module").toString(), QStringLiteral("app.configeditor"));
        QCOMPARE(editor.value("type").toString(), QStringLiteral("LoginProviderEditor"));
    }
    const QJsonObject role = m_catalogue.value("RoleProxy").toObject();
    QCOMPARE(role.keys(), QStringList({ "name", "roleData" }));
    // Iterating a QJsonObject gives its values, here the hints of name and roleData. The fallback
    // true makes a member without "visible" fail, since both must be hidden explicitly.
    for (const QJsonValue &member : role)
        QCOMPARE(member.toObject().value("visible").toBool(true), false);
}


// Every property that the property editor shows for a class of the catalogue gets an editor of
// its own, chosen as the editor chooses (the same script): none falls to the read-only base
// editor unless ShownReadOnly says why. A secret property (the code's own list) gets the
// password editor, which hides what is typed; a secret of a class the walk never reaches fails.
void tst_ClassDescriptions::shownPropertiesHaveEditors()
{
    // Loads the editor's own choice script and calls its editorFile() for each property, so the
    // test follows the script's rules instead of repeating them. A missing or broken script gives
    // an error value, checked at once.
    QJSEngine engine;
    const QJSValue choice = engine.importModule(QStringLiteral(EDITOR_CHOICE_SCRIPT));
    QVERIFY2(!choice.isError(), qPrintable(choice.toString()));
    const QJSValue editorFile = choice.property(QStringLiteral("editorFile"));
    QVERIFY(editorFile.isCallable());
    const ClassDescriptions descriptions;
    QStringList fallen;
    QStringList shownReadOnly;
    QStringList secretsUnmasked;
    // Starts with all secrets and strikes out each one seen with the password editor. What is left
    // at the end was given another editor or never reached by the walk.
    for (const zel::SecretProperty &secret : zel::secretProperties())
        secretsUnmasked.append(QLatin1String(secret.className) + QLatin1Char('.')
                               + QLatin1String(secret.property));
    int walked = 0;
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        // An overlay describes a class that is already walked under its own name, so it is left
        // out, as are entries that are not classes.
        const QMetaObject *meta = it.key().contains(QLatin1Char('@')) ? nullptr
                                                                       : classByName(it.key());
        if (!meta)
            continue;
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString name = QString::fromLatin1(property.name());
            // Left out by the editor's property list, as are the Qt Quick bases.
            if (name == QLatin1String("objectName")
                || QByteArray(property.enclosingMetaObject()->className()).startsWith("QQuick"))
                continue;
            const QVariantMap hints = descriptions.propertyHintsForType(it.key(), name, QString());
            // An explicit "visible" wins in both directions: it can show a read-only property or
            // hide a writable one. Without it, a property is shown if it is both writable and
            // designable.
            const bool shown = hints.contains(QStringLiteral("visible"))
                    ? hints.value(QStringLiteral("visible")).toBool()
                    : property.isWritable() && property.isDesignable();
            // The catalogue's own request for the read-only view.
            if (!shown || hints.value(QStringLiteral("editType")) == QLatin1String("default"))
                continue;
            ++walked;
            // The record has the fields the script decides by: type name, writable, enumeration or
            // not, and the catalogue's hints.
            QJSValue record = engine.newObject();
            record.setProperty(QStringLiteral("type"), QString::fromLatin1(property.typeName()));
            record.setProperty(QStringLiteral("writable"), property.isWritable());
            record.setProperty(QStringLiteral("enumType"), property.isEnumType());
            record.setProperty(QStringLiteral("hints"), engine.toScriptValue(hints));
            const QString file = editorFile.call({ record }).toString();
            const QString qualified = it.key() + QLatin1Char('.') + name;
            if (zel::isSecretProperty(meta, property.name())) {
                // Named after the class that declares the property, the form used in the starting
                // list. A secret inherited by several classes thus strikes out the same entry each
                // time, and repeating that does no harm.
                const QString secret = QString::fromLatin1(property.enclosingMetaObject()->className())
                        + QLatin1Char('.') + name;
                if (file == QLatin1String("PropertyEditPassword.qml"))
                    secretsUnmasked.removeAll(secret);
                else
                    secretsUnmasked.append(qualified + QLatin1String(" (") + file
                                           + QLatin1Char(')'));
            }
            // The base editor is allowed only for the names in ShownReadOnly; for others the type
            // is reported along, as it usually explains why no editor matched.
            if (file == QLatin1String("PropertyEditBase.qml")) {
                if (ShownReadOnly.contains(qualified))
                    shownReadOnly.append(qualified);
                else
                    fallen.append(qualified + QLatin1String(" (")
                                  + QString::fromLatin1(property.typeName()) + QLatin1Char(')'));
            }
        }
    }
    fallen.removeDuplicates();
    QVERIFY2(fallen.isEmpty(), qPrintable(fallen.join(QLatin1String(", "))));
    secretsUnmasked.removeDuplicates();
    QVERIFY2(secretsUnmasked.isEmpty(), qPrintable(secretsUnmasked.join(QLatin1String(", "))));
    // A reason for a property that no longer falls there is taken off the list.
    shownReadOnly.removeDuplicates();
    // Only listed names are collected, without duplicates, so equal sizes mean that every
    // exception was met. An exception that is no longer needed makes the sizes differ.
    QCOMPARE(shownReadOnly.size(), ShownReadOnly.size());
    // A floor for the number of properties checked, so that a fault in the hints or the lookup
    // cannot let the test pass with nearly nothing examined.
    QVERIFY(walked > 300);
}

// Runs on a QCoreApplication without a GUI: the tests work on meta-objects, JSON and a script
// engine and open no window.
QTEST_GUILESS_MAIN(tst_ClassDescriptions)
#include "tst_classdescriptions.moc"
