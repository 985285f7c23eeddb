#include "tests/support/countingdevice.h"
#include "../tileviewfixture.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/drivers/soft/dummydevice.h"

#include <QHash>

#include <QtQuickTest>

#include <memory>
#include <vector>

// The test clock, enumerations backed by real tables, and devices whose reads are counted.
class InputFixture : public QObject
{
    Q_OBJECT

public:
    zel::Context *context = nullptr;

    // From now on the time base reads `seconds`, moved on only by advance(). Setting the clock
    // drops the time base's cache of the current pass, so the new time counts at once.
    Q_INVOKABLE void freezeClock(double seconds)
    {
        m_now = seconds;
        zel::TimeBase::setTestClock([this] { return m_now; });
    }
    Q_INVOKABLE void advance(double seconds) { freezeClock(m_now + seconds); }
    Q_INVOKABLE double now() const { return m_now; }

    // Gives `parameter` an enumeration from a new table of the columns "Value" and
    // "Description", one row per [key, text] pair.
    Q_INVOKABLE QObject *enumerate(zel::Parameter *parameter, const QVariantList &rows)
    {
        auto table = std::make_unique<zel::BasicTable>(nullptr, context);
        table->setName(QStringLiteral("Choices%1").arg(m_tables.size()));
        table->basicModel()->insertColumns(0, 2);
        table->tableColumns().at(0)->setName(QStringLiteral("Value"));
        table->tableColumns().at(1)->setName(QStringLiteral("Description"));
        for (const QVariant &row : rows)
            table->insert(row.toList());
        auto *component = qobject_cast<zel::EnumComponent *>(
                parameter->createComponent(zel::Parameter::CID_Enum));
        component->setTable(table.get());
        m_tables.push_back(std::move(table));
        return component;
    }

    // A device whose parameters are named "<name>_<parameter>", as a configured device names
    // them (only named parameters are polled), each with GUI data; deleted by clear().
    Q_INVOKABLE CountingDevice *countingDevice(const QString &name)
    {
        auto device = std::make_unique<CountingDevice>(nullptr, context);
        QQmlEngine::setObjectOwnership(device.get(), QQmlEngine::CppOwnership);
        for (zel::Parameter *parameter :
             { device->dummy1(), device->actuator(), device->sensor(), device->sine() }) {
            parameter->setName(name + QLatin1Char('_') + parameter->objectName());
            parameter->createComponent(zel::Parameter::CID_Gui);
        }
        m_devices.push_back(std::move(device));
        return m_devices.back().get();
    }

    Q_INVOKABLE void clear()
    {
        m_devices.clear();
        m_tables.clear();
        zel::TimeBase::resetTestClock();
    }

private:
    double m_now = 0;
    std::vector<std::unique_ptr<zel::BasicTable>> m_tables;
    std::vector<std::unique_ptr<CountingDevice>> m_devices;
};

class InputTilesSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_setup.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_setup.qmlEngineAvailable(engine);
        auto *fixture = engine->rootContext()->contextProperty(QStringLiteral("fixture"))
                                .value<TileViewFixture *>();
        m_inputs.context = fixture->context;
        engine->rootContext()->setContextProperty(QStringLiteral("inputs"), &m_inputs);
    }

private:
    TileViewSetup m_setup;
    InputFixture m_inputs;
};

QUICK_TEST_MAIN_WITH_SETUP(input_tiles, InputTilesSetup)

#include "tst_input_tiles.moc"
