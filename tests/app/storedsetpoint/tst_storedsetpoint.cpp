#include "../../drivers/instrumenttestsupport.h"
#include "../dbpersistencesupport.h"

#include "app/core/settings/dbpersistenceprovider.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/modbus/modbusdevice.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using itest::ModbusPeer;
using zel::Modbus;
using zel::Parameter;
using ztest::ConnectionLines;
using ztest::SwallowLog;

// A setpoint kept on the system (a real SQLite store) reaches the instrument (the libmodbus
// peer) when the project is loaded, whether the instrument connects after the load or has been
// polled before the stored value arrives; a setpoint typed meanwhile wins, a value outside the
// input limits is refused and said, a read-only register is never written, and the store keeps
// what it held.
class tst_StoredSetpoint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storedSetpointReachesTheInstrument_data();
    void storedSetpointReachesTheInstrument();

private:
    void useStore(DBPersistenceProvider &provider) const;

    ModbusPeer m_peer;
    std::unique_ptr<QTemporaryDir> m_dir;
    ztest::MutableSystemId m_systemId;
};

void tst_StoredSetpoint::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_StoredSetpoint::init()
{
    m_peer.clearImage();
    m_peer.clearRequests();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Values kept for the next start lie beside the program log, here in the test's own folder.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toLocal8Bit());
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_StoredSetpoint::useStore(DBPersistenceProvider &provider) const
{
    provider.db()->setType(QStringLiteral("QSQLITE"));
    provider.db()->setDatabase(m_dir->filePath("values.sqlite"));
}

void tst_StoredSetpoint::storedSetpointReachesTheInstrument_data()
{
    QTest::addColumn<bool>("connectFirst"); // the instrument is polled before the load
    QTest::addColumn<int>("memory");
    QTest::addColumn<bool>("limited"); // input limits 0 to 30
    QTest::addColumn<QString>("typed"); // typed into the field right after the load
    QTest::addColumn<double>("instrument"); // the register in the end
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("kept"); // in the store in the end

    const int rw = Modbus::M_RW_WORDS;
    const QString outside("not written: stored value 31.25 is outside the input limits 0 to 30");
    QTest::newRow("loaded, then the instrument connects")
        << false << rw << false << "" << 31.25 << "" << 31.25;
    QTest::newRow("the instrument polled before the stored value arrives")
        << true << rw << false << "" << 31.25 << "" << 31.25;
    QTest::newRow("a setpoint typed meanwhile wins")
        << true << rw << false << "20" << 20.0 << "" << 20.0;
    QTest::newRow("outside the input limits: refused, the store kept")
        << false << rw << true << "" << 27.5 << outside << 31.25;
    QTest::newRow("a read-only register is never written")
        << false << int(Modbus::M_RO_WORDS) << false << "" << 27.5 << "" << 31.25;
}

void tst_StoredSetpoint::storedSetpointReachesTheInstrument()
{
    QFETCH(bool, connectFirst);
    QFETCH(int, memory);
    QFETCH(bool, limited);
    QFETCH(QString, typed);
    QFETCH(double, instrument);
    QFETCH(QString, error);
    QFETCH(double, kept);
    SwallowLog quiet(ConnectionLines);
    {
        // The last session kept 31.25.
        DBPersistenceProvider last(nullptr, &m_systemId);
        useStore(last);
        last.storeParameter(QStringLiteral("Mb_SP"), 31.25);
        QVariant loaded;
        ZTEST_LOAD(last, QStringLiteral("Mb_SP"), loaded);
        QCOMPARE(loaded, QVariant(31.25));
    }
    const ModbusPeer::Area area = Modbus::isReadOnly(Modbus::Memory(memory))
        ? ModbusPeer::InputRegisters
        : ModbusPeer::HoldingRegisters;
    m_peer.setFloat(area, 100, 27.5f, ModbusPeer::HighWordFirst);
    const auto registerValue
        = [&] { return m_peer.floatValue(area, 100, ModbusPeer::HighWordFirst).value_or(-1.0f); };

    itest::Rig<zel::ModbusDevice> rig(m_peer);
    zel::PersistenceManager &persistence = rig.link.fixture.persistence;
    auto *provider = new DBPersistenceProvider(&persistence, &m_systemId);
    useStore(*provider);
    persistence.setPersistenceProvider(provider);
    rig.device.setObjectName(QStringLiteral("Mb"));
    auto *entry = new zel::ModbusDeviceParameter;
    entry->setObjectName(QStringLiteral("SP"));
    entry->setEncodingValue(zel::ModbusMapping::FLOAT32_BE);
    entry->setMemoryValue(memory);
    entry->setAddress(100);
    rig.device.mapping()->append(entry);
    QVERIFY(QTest::qWaitFor([&] { return !rig.device.isDirty(); }, 10000));
    Parameter *p = rig.device.parm(QStringLiteral("SP"), true);
    p->setName(QStringLiteral("Mb_SP"));
    zel::ParamGuiData *gui = p->guiData();
    gui->setType(zel::DataType::Number);
    if (limited) {
        gui->setClampInput(true);
        gui->setClampInputMin(0);
        gui->setClampInputMax(30);
    }
    if (connectFirst) {
        QVERIFY(rig.connect());
        QTRY_COMPARE(p->value().toDouble(), 27.5);
    }

    if (!error.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[param] Mb_SP: " + error));
    // The project's load: its document holds 2.5.
    zel::JsonContext json(&rig.link.fixture.factories);
    json.fromJson(p, QJsonObject { { "name", "Mb_SP" }, { "persisted", true }, { "raw", 2.5 } });
    if (!typed.isEmpty())
        QCOMPARE(gui->writeDisplay(typed), QString());
    if (!connectFirst) {
        // Before the instrument is there: the stored value is shown, or refused.
        if (error.isEmpty())
            QTRY_COMPARE(p->raw().toDouble(), 31.25);
        else
            QTRY_COMPARE(p->writeError(), error);
        QCOMPARE(registerValue(), 27.5f);
        QVERIFY(rig.connect());
    }

    QTRY_COMPARE(registerValue(), float(instrument));
    QTRY_COMPARE(p->value().toDouble(), instrument);
    // Nothing else reaches the instrument later.
    QVERIFY(rig.settle());
    QTRY_VERIFY(itest::requestLog(m_peer).contains(
        QStringLiteral("%1@100+2").arg(memory == Modbus::M_RW_WORDS ? 3 : 4)));
    QVERIFY(rig.settle());
    QCOMPARE(registerValue(), float(instrument));
    QCOMPARE(p->value().toDouble(), instrument);
    QCOMPARE(p->writeError(), error);
    QVariant loaded;
    ZTEST_LOAD(*provider, QStringLiteral("Mb_SP"), loaded);
    QCOMPARE(loaded.toDouble(), kept);
}

QTEST_GUILESS_MAIN(tst_StoredSetpoint)
#include "tst_storedsetpoint.moc"
