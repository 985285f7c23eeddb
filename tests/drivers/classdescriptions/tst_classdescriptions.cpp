#include "../transporttestsupport.h"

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

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>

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
    void deviceTree();
    void loginProviderEditors();

private:
    QByteArray m_text;
    QJsonObject m_catalogue;
};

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
}

void tst_ClassDescriptions::topLevelKeysAreSorted()
{
    // In the text itself, not just in the parsed object (which sorts anyway): entries added in
    // order merge without conflicts.
    QStringList keys;
    const QRegularExpression topLevelKey(QStringLiteral("^    \"([^\"]+)\": \\{"),
                                         QRegularExpression::MultilineOption);
    for (auto it = topLevelKey.globalMatch(QString::fromUtf8(m_text)); it.hasNext();)
        keys.append(it.next().captured(1));
    QCOMPARE(keys.size(), m_catalogue.size());
    QStringList sorted = keys;
    sorted.sort();
    QCOMPARE(keys, sorted);
}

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
    QVERIFY(!entry.contains("_create"));
    const QJsonObject modbus = entry.value("modbus").toObject();
    QCOMPARE(modbus.value("visible").toBool(), true);
    QCOMPARE(modbus.value("inline").toBool(), true);
    QCOMPARE(modbus.value("desc").toString(), QStringLiteral("Modbus"));
    // Nothing else is shown: no controller, no auto-detection.
    QStringList members { "_group", "desc", "modbus" };
    for (const QString &action : actions) {
        const QStringList parts = action.split(QLatin1Char(':'));
        const QJsonObject method = entry.value(parts[0]).toObject();
        QCOMPARE(method.value("visible").toBool(), true);
        QCOMPARE(method.value("desc").toString(), parts[1]);
        members.append(parts[0]);
    }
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
    QStringList keys = entry.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({ "_group", "autoZero", "controller", "desc", "modbus", "wink" }));
    const QJsonObject modbus = entry.value("modbus").toObject();
    QCOMPARE(modbus.value("visible").toBool(), true);
    QCOMPARE(modbus.value("inline").toBool(true), false);
    QCOMPARE(modbus.value("desc").toString(), QStringLiteral("Modbus"));
    const QJsonObject controller = entry.value("controller").toObject();
    QCOMPARE(controller.value("visible").toBool(), true);
    QCOMPARE(controller.value("desc").toString(), QStringLiteral("Controller"));
    QCOMPARE(controller.value("overlayType").toString(),
             QStringLiteral("zel::Controller@BronkhorstDevice"));
    for (const auto &[action, text] :
         { std::pair { "wink", "Wink" }, { "autoZero", "Auto Zero" } }) {
        QCOMPARE(entry.value(action).toObject().value("visible").toBool(), true);
        QCOMPARE(entry.value(action).toObject().value("desc").toString(), QLatin1String(text));
    }
    const QJsonObject overlay = m_catalogue.value("zel::Controller@BronkhorstDevice").toObject();
    QCOMPARE(overlay.keys(), QStringList("batchControlEnabled"));
    QCOMPARE(overlay.value("batchControlEnabled").toObject().value("desc").toString(),
             QStringLiteral("Enable Batch Control"));
    QCOMPARE(overlay.value("batchControlEnabled").toObject().value("visible").toBool(), true);
}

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
    const auto label = [this](const char *type, const char *member) {
        const QJsonObject entry = m_catalogue.value(QLatin1String(type)).toObject();
        const QJsonObject m = entry.value(QLatin1String(member)).toObject();
        return m.value("visible").toBool() ? m.value("desc").toString() : QString();
    };
    QCOMPARE(label("zel::MettlerToledoMx", "tare"), QStringLiteral("Tare"));
    QCOMPARE(label("zel::MettlerToledoMx", "clearTare"), QStringLiteral("Clear Tare"));
    QCOMPARE(label("zel::MettlerToledoMx", "adjustInternal"), QStringLiteral("Calibrate"));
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
    QCOMPARE(cubis.value("connection").toObject().value("subclasses").toArray(),
             QJsonArray({ "zel::TcpConnection", "zel::SerialConnection" }));
    for (const char *action : { "tare", "zero", "calibrate", "beep" }) {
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
    const QJsonObject member = entry.value(client).toObject();
    QCOMPARE(member.value("desc").toString(), QStringLiteral("Protocol"));
    QCOMPARE(member.value("inline").toBool(), true);
    QVERIFY(zel::JsonTypeMapper::instance()->hasType(type));
}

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
    if (list.isEmpty())
        return;
    const QJsonArray subclasses = entry.value(list).toObject().value("subclasses").toArray();
    QCOMPARE(subclasses, QJsonArray({ element }));
    QVERIFY(zel::JsonTypeMapper::instance()->hasType(element));
    QVERIFY(m_catalogue.contains(element));
}

// The coupler offers its clamps in its own list, not in the device tree; its template is only
// read here, never built into a device (its host is a private address).
void tst_ClassDescriptions::wagoEntries()
{
    const QJsonObject coupler = m_catalogue.value("zel::WagoFieldbus").toObject();
    QCOMPARE(coupler.value("_group").toString(), QStringLiteral("WAGO"));
    QCOMPARE(coupler.value("desc").toString(), QStringLiteral("WAGO 750-352/362 Fieldbus Coupler"));
    const QJsonObject client = coupler.value("modbusTcpClient").toObject();
    QCOMPARE(client.value("desc").toString(), QStringLiteral("ModbusTCP"));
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
        QVERIFY(!tree.contains(QJsonValue(offered[i])));
        const QJsonObject entry = m_catalogue.value(offered[i]).toObject();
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
    QVERIFY(QHostAddress(connection.value("host").toString()).isInSubnet(
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16"))));

    // Every conversion has its display text, and nothing else is listed.
    const QJsonObject conversions =
            m_catalogue.value("zel::WagoFieldbusIOModule::ConversionType").toObject();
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

    ttest::Fixture fixture;
    zel::registerContextFactory(&fixture.context, &zel::Device::staticMetaObject);
    zel::JsonContext reader(&fixture.factories);
    std::unique_ptr<QObject> made(
        reader.constructFromJson(QString(), entry.value("_create"), nullptr));
    auto *device = qobject_cast<zel::IcpDasET7000 *>(made.get());
    QVERIFY(device);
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

void tst_ClassDescriptions::membersExistInTheirClasses()
{
    const zel::JsonTypeMapper *mapper = zel::JsonTypeMapper::instance();
    for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
        if (!mapper->hasType(it.key()))
            continue; // classes of modules this test does not link
        const QMetaObject *meta = mapper->typeMetaObject(it.key());
        const QJsonObject entry = it.value().toObject();
        for (auto member = entry.begin(); member != entry.end(); ++member) {
            if (member.key().startsWith(QLatin1Char('_')) || member.key() == QLatin1String("desc"))
                continue;
            const QByteArray name = member.key().toLatin1();
            bool found = meta->indexOfProperty(name.constData()) >= 0;
            for (int i = 0; !found && i < meta->methodCount(); ++i)
                found = meta->method(i).name() == name;
            QVERIFY2(found, qPrintable(it.key() + QLatin1String(".") + member.key()));
        }
    }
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
    QCOMPARE(classes.size(), 48);
    QCOMPARE(classes.removeDuplicates(), 0);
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
    for (const QJsonValue &member : role)
        QCOMPARE(member.toObject().value("visible").toBool(true), false);
}

QTEST_GUILESS_MAIN(tst_ClassDescriptions)
#include "tst_classdescriptions.moc"
