/*
 * Tests a button tied to a parameter: checking it writes its option value to the parameter, and
 * the parameter's value in turn decides whether it is checked. The parameter belongs to a dummy
 * device that logs raw writes, so a case can show that a write went out or that none did. Device
 * and program last for the whole run under a clock fixed at 5000, while each case gets a new
 * dashboard, a valve that reads 0 and an empty log. The other cases cover the button's action
 * program, JSON and undo.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tilebutton.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/userthread.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/dummydevice.h"
#include "zel/serialize/timebase.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

namespace {

// The dummy device, with every raw value that reaches it on the way to the plant.
class CountingDevice : public DummyDevice
{
public:
    using DummyDevice::DummyDevice;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override
    {
        // Logged first and then passed on, so the dummy device still behaves as usual.
        writes.append(raw);
        DummyDevice::writeRaw(param, raw, collector, flags);
    }
    QVariantList writes;
};

// Gives a program one EVAL statement that runs `script`. Each call lengthens the sequence by one,
// which is what the size checks in the cases count.
Statement *addEval(Program *program, const QString &script)
{
    auto *statement = new Statement(program->sequence(), program->history());
    statement->setCommand(QStringLiteral("EVAL"));
    statement->setParameter(QStringLiteral("script"), script);
    program->sequence()->append(statement);
    return statement;
}

} // namespace

class tst_TileButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the program starts, so that everything started after it already sees the
        // fixed time.
        TimeBase::setTestClock([] { return 5000.0; });
        m_program.start();
        // Needs the context of the running program, hence after start().
        m_device = std::make_unique<CountingDevice>(nullptr, m_program.s.context);
        m_device->dummy1()->setName(QStringLiteral("valve"));
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of use: buttons may still refer to the valve, and the
        // device uses the program's context. The clock goes last.
        m_dashboard.reset();
        m_device.reset();
        m_program.stop();
        TimeBase::setTestClock(nullptr);
    }
    void init()
    {
        m_dashboard = m_program.dashboard();
        // The device is shared by all cases, so the value an earlier case left behind is replaced.
        // It enters as a reading, which causes no write.
        readFromDevice(QVariant(0));
        // Clears what earlier cases logged, including their marker writes.
        m_device->writes.clear();
    }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void setters_data();
    void setters();
    void checkWritesTheOptionFirst();
    void noWriteWithoutCheckOrOption_data();
    void noWriteWithoutCheckOrOption();
    void groupFollowsTheParameter();
    void variantEquality_data();
    void variantEquality();
    void optionChangeKeepsChecked();
    void deletedOptionLeaves();
    void actionRunsBesideAnExclusiveProgram();
    void roundTripWithLaterReference();
    void reader_data();
    void reader();
    void undoOfDeleteRestoresTheButton();

private:
    TileButton *addButton(const QJsonObject &keys = {})
    {
        // Null if the dashboard made no TileButton; otherwise the dashboard owns the button.
        auto *button = qobject_cast<TileButton *>(
                m_dashboard->createTile(dashtest::tileJson(QStringLiteral("TileButton"), keys)));
        m_dashboard->history()->clear();
        return button;
    }
    Parameter *valve() const { return m_device->dummy1(); }
    // A value the device reports, as a poll brings it in.
    void readFromDevice(const QVariant &value)
    {
        // The raw value alone changes nothing for the buttons; the second call turns it into the
        // parameter's value and so triggers them.
        valve()->setRawRead(value);
        valve()->updateValueFromRaw(TimeBase::now());
    }
    // Nothing went to the plant since `count` writes: a last marker write arrives alone.
    void verifyNoWriteSince(qsizetype count)
    {
        // Absence cannot be waited for, so a value no case uses is sent after anything that may be
        // under way. If a stray write came first, either the size passes count + 1 or the last
        // entry is not the marker. The marker stays behind as the valve's value and in the log, so
        // call this last or clear the log afterwards.
        const QVariant marker(-4711);
        valve()->assignValue(marker, Parameter::WfDefault, TimeBase::now());
        QTRY_COMPARE(m_device->writes.size(), count + 1);
        QCOMPARE(m_device->writes.last(), marker);
    }

    dashtest::Program m_program;
    std::unique_ptr<CountingDevice> m_device;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileButton::defaults()
{
    TileButton *button = addButton();
    QVERIFY(button);
    QCOMPARE(button->icon(), QStringLiteral("help"));
    QCOMPARE(button->color(), QStringLiteral("Button"));
    QCOMPARE(button->textColor(), QStringLiteral("Button Text"));
    QCOMPARE(button->iconColor(), QStringLiteral("Button Icon"));
    QCOMPARE(button->checkedColor(), QStringLiteral("Highlight"));
    QCOMPARE(button->textSize(), 14);
    QCOMPARE(button->iconSize(), 40);
    QCOMPARE(button->radius(), 0);
    QVERIFY(!button->leftToRight());
    QVERIFY(button->enabled());
    QVERIFY(!button->checked());
    QVERIFY(!button->checkable());
    QVERIFY(!button->option());
    // An empty option value is an invalid QVariant, which is different from 0.
    QVERIFY(!button->optionValue().isValid());
    QVERIFY(!button->hasTitlebar());
    QCOMPARE(button->context(), m_program.s.processManager->context());
    // The action program exists from the start, as a child of the button, and is not created on
    // first use.
    Program *action = button->action();
    QVERIFY(action);
    QCOMPARE(action->parent(), button);
    QCOMPARE(action->processManager(), m_program.s.processManager);
    // Lets the action run while an exclusive program is running.
    QVERIFY(action->concurrent());
    QVERIFY(!action->idleOnStop());
    QCOMPARE(button->property("action").value<Program *>(), action);
    JsonContext context(m_program.s.objectFactoryRegistry);
    QCOMPARE(context.jsonType(button), QStringLiteral("TileButton"));
}

// `records` is the expected number of undo records and also of change signals.
void tst_TileButton::setters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("records");

    QTest::newRow("same icon") << QByteArray("icon") << QVariant("help") << 0;
    QTest::newRow("icon") << QByteArray("icon") << QVariant("play_arrow") << 1;
    QTest::newRow("colour") << QByteArray("color") << QVariant("#ff8000") << 1;
    // A colour name that may not exist is stored as it stands.
    QTest::newRow("text colour") << QByteArray("textColor") << QVariant("No Such") << 1;
    QTest::newRow("icon colour") << QByteArray("iconColor") << QVariant("#000000") << 1;
    QTest::newRow("checked colour") << QByteArray("checkedColor") << QVariant("Button") << 1;
    QTest::newRow("text size") << QByteArray("textSize") << QVariant(20) << 1;
    QTest::newRow("same icon size") << QByteArray("iconSize") << QVariant(40) << 0;
    QTest::newRow("radius") << QByteArray("radius") << QVariant(6) << 1;
    QTest::newRow("left to right") << QByteArray("leftToRight") << QVariant(true) << 1;
    QTest::newRow("disabled") << QByteArray("enabled") << QVariant(false) << 1;
    // With no option set, a check is a plain recorded edit.
    QTest::newRow("checked without option") << QByteArray("checked") << QVariant(true) << 1;
    QTest::newRow("checkable") << QByteArray("checkable") << QVariant(true) << 1;
    QTest::newRow("option value") << QByteArray("optionValue") << QVariant(2.5) << 1;
    // Two invalid values count as equal, so nothing is recorded.
    QTest::newRow("same empty option value") << QByteArray("optionValue") << QVariant() << 0;
}

void tst_TileButton::setters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, records);

    TileButton *button = addButton();
    // Read before the write, because rewindCluster() must lead back to exactly this value.
    const QVariant before = button->property(property);
    const QMetaProperty meta =
            button->metaObject()->property(button->metaObject()->indexOfProperty(property));
    QSignalSpy spy(button, meta.notifySignal());
    QVERIFY(button->setProperty(property, value));
    QCOMPARE(button->property(property), value);
    QCOMPARE(spy.count(), records);
    QCOMPARE(m_dashboard->history()->records().size(), records);
    m_dashboard->history()->rewindCluster();
    QCOMPARE(button->property(property), before);
    QVERIFY(m_device->writes.isEmpty());
}

void tst_TileButton::checkWritesTheOptionFirst()
{
    TileButton *button = addButton({ { "optionValue", 5 } });
    button->setOption(valve());
    QVariant valueAtSignal;
    // Captures the valve's value at the moment the button announces its new state. If the signal
    // came before the write, this would still see the 0 from init() and not 5.
    connect(button, &TileButton::checkedChanged, this,
            [&] { valueAtSignal = valve()->value(); });
    button->setChecked(true);
    QVERIFY(button->checked());
    QCOMPARE(valueAtSignal.toInt(), 5);
    // The write reaches the device some time after setChecked() returns, so it has to be waited
    // for.
    QTRY_COMPARE(m_device->writes.size(), 1);
    QCOMPARE(m_device->writes.first().toInt(), 5);
    // One record for the option and one for the check: the write itself is no edit.
    QCOMPARE(m_dashboard->history()->records().size(), 2);
    // The one write already seen must remain the only one.
    verifyNoWriteSince(1);
}

// Each row takes away one of the conditions for a write: the step is an uncheck, there is no
// option, or the option value is empty.
void tst_TileButton::noWriteWithoutCheckOrOption_data()
{
    QTest::addColumn<bool>("withOption");
    QTest::addColumn<QVariant>("optionValue");
    QTest::addColumn<bool>("startChecked");

    QTest::newRow("uncheck") << true << QVariant(5) << true;
    QTest::newRow("check without option") << false << QVariant(5) << false;
    QTest::newRow("check with empty option value") << true << QVariant() << false;
}

void tst_TileButton::noWriteWithoutCheckOrOption()
{
    QFETCH(bool, withOption);
    QFETCH(QVariant, optionValue);
    QFETCH(bool, startChecked);

    // The starting state comes in through JSON, before an option is set, so reaching it cannot
    // write to the valve.
    TileButton *button = addButton({ { "checked", startChecked } });
    button->setOptionValue(optionValue);
    if (withOption)
        button->setOption(valve());
    QSignalSpy checkedSpy(button, &TileButton::checkedChanged);
    // The button has to toggle and signal as usual; only the write is left out.
    button->setChecked(!startChecked);
    QCOMPARE(button->checked(), !startChecked);
    QCOMPARE(checkedSpy.count(), 1);
    verifyNoWriteSince(0);
}

void tst_TileButton::groupFollowsTheParameter()
{
    QList<TileButton *> buttons;
    // Three buttons share one parameter and stand for the values 1, 2 and 3, which makes them act
    // as a group of which at most one is checked.
    for (int i = 1; i <= 3; ++i) {
        TileButton *button = addButton({ { "optionValue", i }, { "checkable", true } });
        button->setOption(valve());
        buttons.append(button);
    }
    // Drops the records of the three setOption() calls, so that the later counts show only what
    // following and pressing add.
    m_dashboard->history()->clear();
    const auto states = [&buttons] {
        QList<bool> checked;
        for (const TileButton *button : std::as_const(buttons))
            checked.append(button->checked());
        return checked;
    };
    // Values read from the device: the group follows and nothing goes back.
    readFromDevice(QVariant(2));
    QCOMPARE(states(), QList<bool>({ false, true, false }));
    readFromDevice(QVariant(1));
    QCOMPARE(states(), QList<bool>({ true, false, false }));
    // The option values came from JSON; a reading of 2.0 must select the same button as 2.
    readFromDevice(QVariant(2.0));
    QCOMPARE(states(), QList<bool>({ false, true, false }));
    // No button stands for 4, so the whole group goes off.
    readFromDevice(QVariant(4));
    QCOMPARE(states(), QList<bool>({ false, false, false }));
    // Four readings changed the buttons, yet following a parameter is no edit.
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    verifyNoWriteSince(0);

    // A press on the third: one write, and the group shows the choice.
    m_device->writes.clear();
    // The valve still holds the marker value here, so no button is checked before the press. The
    // new value 3 then reaches all three buttons, and the first two stay off because they stand
    // for 1 and 2.
    buttons.at(2)->setChecked(true);
    QCOMPARE(valve()->value().toInt(), 3);
    QCOMPARE(states(), QList<bool>({ false, false, true }));
    QTRY_COMPARE(m_device->writes.size(), 1);
    QCOMPARE(m_device->writes.first().toInt(), 3);
    // Only the press itself is recorded, not what the group does in response.
    QCOMPARE(m_dashboard->history()->records().size(), 1);

    // Undo and redo of the press move the buttons, never the plant.
    m_dashboard->history()->rewindCluster();
    QVERIFY(!buttons.at(2)->checked());
    m_dashboard->history()->forwardCluster();
    QVERIFY(buttons.at(2)->checked());
    // The count is still the single write of the press: neither undo nor redo added another.
    verifyNoWriteSince(1);
}

void tst_TileButton::variantEquality_data()
{
    QTest::addColumn<QVariant>("optionValue");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("checked");

    const QList<std::pair<const char *, QVariant>> optionValues {
        { "\"2\"", QVariant(QStringLiteral("2")) }, { "\"2.0\"", QVariant(QStringLiteral("2.0")) },
        { "2", QVariant(2) },        { "2.0", QVariant(2.0) },
        { "\"true\"", QVariant(QStringLiteral("true")) }, { "empty", QVariant() },
    };
    const QList<std::pair<const char *, QVariant>> values {
        { "2", QVariant(2) }, { "2.0", QVariant(2.0) }, { "true", QVariant(true) },
        { "invalid", QVariant() },
    };
    // The toolkit's equality (Qt 6.4): numbers compare across their types, and a text is
    // converted to the other side's type ("2" is true as a bool, "2.0" is no int); an empty
    // option value matches an invalid parameter value.
    const QList<QList<bool>> expected {
        { true, true, true, false },    { false, true, false, false },
        { true, true, false, false },   { true, true, false, false },
        { false, false, true, false },  { false, false, false, true },
    };
    // Six option values against four parameter values give 24 rows, with names such as "2.0 vs
    // true".
    for (int o = 0; o < optionValues.size(); ++o)
        for (int v = 0; v < values.size(); ++v)
            QTest::addRow("%s vs %s", optionValues.at(o).first, values.at(v).first)
                    << optionValues.at(o).second << values.at(v).second << expected.at(o).at(v);
}

void tst_TileButton::variantEquality()
{
    QFETCH(QVariant, optionValue);
    QFETCH(QVariant, value);
    QFETCH(bool, checked);

    // A parameter without a device, as these rows are about comparing and not about writing.
    Parameter parameter(nullptr, m_program.s.context);
    // 99 matches none of the option values, so the value set later is a real change in each row.
    parameter.setValueInternal(QVariant(99), 1);
    TileButton *button = addButton();
    button->setOptionValue(optionValue);
    button->setOption(&parameter);
    m_dashboard->history()->clear();
    // Must be announced before the change. The test also fails if the message does not appear, so
    // this proves that the handler ran even in rows where the button stays unchecked.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^TileButton::optionValueHandler ")));
    parameter.setValueInternal(value, 2);
    QCOMPARE(button->checked(), checked);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    // Following the parameter never assigns to it.
    QCOMPARE(parameter.value(), value);
    // The button lives on until cleanup(), but `parameter` ends with this function, so it is
    // released first.
    button->setOption(nullptr);
}

void tst_TileButton::optionChangeKeepsChecked()
{
    // Checked with option value 7 while the valve reads 0: setting the option must not compare the
    // two at once, or the button would go off.
    TileButton *button = addButton({ { "optionValue", 7 }, { "checked", true } });
    QSignalSpy optionSpy(button, &TileButton::optionChanged);
    button->setOption(valve());
    QCOMPARE(optionSpy.count(), 1);
    QVERIFY(button->checked());
    QCOMPARE(m_dashboard->history()->records().size(), 1);
    // Undoes the setOption() call, the only record there is.
    m_dashboard->history()->rewindCluster();
    QVERIFY(!button->option());
    // The old parameter's changes no longer reach the button.
    readFromDevice(QVariant(8));
    QVERIFY(button->checked());
    verifyNoWriteSince(0);
}

void tst_TileButton::deletedOptionLeaves()
{
    // Owned by the case, so it can be deleted while the button is still using it.
    auto parameter = std::make_unique<Parameter>(nullptr, m_program.s.context);
    TileButton *button = addButton({ { "optionValue", 1 } });
    button->setOption(parameter.get());
    button->setChecked(true);
    QCOMPARE(parameter->value().toInt(), 1);
    m_dashboard->history()->clear();
    QSignalSpy optionSpy(button, &TileButton::optionChanged);
    // The button has to notice the deletion by itself: its option becomes null with one signal,
    // the check stays, and no undo record refers to the deleted parameter.
    parameter.reset();
    QVERIFY(!button->option());
    QCOMPARE(optionSpy.count(), 1);
    QVERIFY(button->checked());
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    // Without option it works on as a plain toggle.
    button->setChecked(false);
    // After the uncheck, this check has no parameter to write to and must still take effect.
    button->setChecked(true);
    QVERIFY(button->checked());
}

void tst_TileButton::actionRunsBesideAnExclusiveProgram()
{
    ProcessManager *manager = m_program.s.processManager;
    Program *exclusive = manager->newProgram();
    exclusive->setName(QStringLiteral("Exclusive"));
    // An endless loop keeps the program running until it is stopped, so the counts below do not
    // depend on timing. The yield in each round lets other work go on.
    addEval(exclusive, QStringLiteral("while (true) Automation.yield()"));
    TileButton *button = addButton();
    addEval(button->action(), QStringLiteral("while (true) Automation.yield()"));
    exclusive->start();
    QVERIFY(exclusive->running());
    // Only the first program counts as exclusive. If the action did too, it could not be expected
    // to start beside it.
    QCOMPARE(manager->exclusivePrograms(), 1);
    // As the button view starts it.
    button->action()->start(0, { { QStringLiteral("dashboardViewHandle"), 42 } });
    QVERIFY(button->action()->running());
    QCOMPARE(manager->runningPrograms(), 2);
    QCOMPARE(button->action()->userThread()->environmentValue(
                     QStringLiteral("dashboardViewHandle"), 0),
             QVariant(42));
    // The manager is shared with later cases, so both endless programs are stopped and the extra
    // one is removed.
    button->action()->stop(QStringLiteral("end"));
    exclusive->stop(QStringLiteral("end"));
    QCOMPARE(manager->runningPrograms(), 0);
    manager->removeProgram(exclusive);
}

void tst_TileButton::roundTripWithLaterReference()
{
    TileButton *button = addButton({ { "icon", "play_arrow" }, { "radius", 4 },
                                     { "leftToRight", true }, { "checkable", true },
                                     { "textSize", 18 }, { "optionValue", "open" } });
    addEval(button->action(), QStringLiteral("Automation.print('pressed')"));
    button->setOption(valve());
    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry, nullptr,
                        true);
    // The option is written as a reference to the parameter, here a text, while the action is
    // written in full as a nested object.
    const QJsonObject json = context.toJson(button).toObject();
    QCOMPARE(json.value("icon"), QJsonValue("play_arrow"));
    QCOMPARE(json.value("radius"), QJsonValue(4));
    QCOMPARE(json.value("optionValue"), QJsonValue("open"));
    QVERIFY(json.value("option").isString());
    QCOMPARE(json.value("action").toObject().value("@type"), QJsonValue("zel::Program"));

    // Read where the parameter registers only afterwards.
    auto other = m_program.dashboard();
    // A second dashboard with a fresh context stands for loading elsewhere: nothing is registered
    // in it under number 31 yet.
    JsonContext reader(other->factoryRegistry(), m_program.s.nameRegistry, nullptr, true);
    QJsonObject numbered = json;
    // Replaces the written reference with an id that is still unknown when the button is read.
    numbered.insert("option", 31);
    auto *copy = qobject_cast<TileButton *>(
            reader.constructFromJson(QString(), numbered, other->tiles()));
    QVERIFY(copy);
    // The unresolved reference is kept waiting. As soon as registerObjectId() makes 31 known, the
    // option is filled in without reading the button again.
    QVERIFY(!copy->option());
    reader.registerObjectId(valve(), 31);
    QCOMPARE(copy->option(), valve());
    QCOMPARE(copy->icon(), QStringLiteral("play_arrow"));
    QCOMPARE(copy->textSize(), 18);
    QVERIFY(copy->leftToRight());
    QCOMPARE(copy->optionValue(), QVariant(QStringLiteral("open")));
    QCOMPARE(copy->action()->sequence()->size(), 1);
    QVERIFY(copy->action()->concurrent());
    // Resolving the reference late must not check the button either; the valve's value is not
    // "open".
    QVERIFY(!copy->checked());
    delete copy;
    verifyNoWriteSince(0);
}

// `hasOption` tells whether the old option is still set afterwards, `statements` counts the
// action's sequence, and `warning` is the text expected in the log, empty for none.
void tst_TileButton::reader_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("hasOption");
    QTest::addColumn<QVariant>("optionValue");
    QTest::addColumn<int>("statements");
    QTest::addColumn<QString>("warning");

    // The button starts with the valve as option, option value 5 and one statement.
    QTest::newRow("no keys") << QJsonObject() << true << QVariant() << 1 << QString();
    QTest::newRow("option null") << QJsonObject { { "option", QJsonValue::Null } } << true
                                 << QVariant() << 1 << QString();
    // A bool cannot be an id: there is a warning and the old option stays. Numbers from JSON are
    // doubles, hence 5.0.
    QTest::newRow("option a bool")
            << QJsonObject { { "option", true }, { "optionValue", 5 } } << true
            << QVariant(5.0) << 1 << QStringLiteral("Unknown ID type:");
    // Id 77 is known but belongs to a plain QObject, so the option is cleared, without a warning.
    QTest::newRow("option not a parameter")
            << QJsonObject { { "option", 77 }, { "optionValue", "2" } } << false
            << QVariant(QStringLiteral("2")) << 1 << QString();
    QTest::newRow("option value null") << QJsonObject { { "optionValue", QJsonValue::Null } }
                                       << true << QVariant() << 1 << QString();
    QTest::newRow("action not an object")
            << QJsonObject { { "action", 5 }, { "optionValue", 5 } } << true << QVariant(5.0) << 1
            << QStringLiteral("\"action\" is no object, left as it was:");
    // An action object that lists no statements replaces the old content, so the count falls from
    // 1 to 0.
    QTest::newRow("action emptied")
            << QJsonObject { { "action", QJsonObject { { "@type", "zel::Program" } } },
                             { "optionValue", true } }
            << true << QVariant(true) << 0 << QString();
}

void tst_TileButton::reader()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, hasOption);
    QFETCH(QVariant, optionValue);
    QFETCH(int, statements);
    QFETCH(QString, warning);

    TileButton *button = addButton({ { "optionValue", 5 } });
    button->setOption(valve());
    addEval(button->action(), QStringLiteral("Automation.print('x')"));
    // Declared before the context that refers to it, so it is destroyed after it.
    QObject notAParameter;
    JsonContext context(m_program.s.objectFactoryRegistry);
    context.registerObjectId(&notAParameter, 77);
    // The message is matched as a pattern, so the text is escaped first. It has to be announced
    // before fromJson() and must then really appear.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QSignalSpy optionValueSpy(button, &TileButton::optionValueChanged);
    button->fromJson(json, &context);
    QCOMPARE(button->option() != nullptr, hasOption);
    QCOMPARE(button->optionValue(), optionValue);
    // The button starts with 5, so reading 5 again gives no signal, while a missing key, null, "2"
    // or true each give one.
    QCOMPARE(optionValueSpy.count(), optionValue == QVariant(5.0) ? 0 : 1);
    QCOMPARE(button->action()->sequence()->size(), statements);
    // Whatever the JSON says about the action, it must still be able to run beside an exclusive
    // program.
    QVERIFY(button->action()->concurrent());
    // Unties the button, so the marker write below has no effect on it.
    button->setOption(nullptr);
    verifyNoWriteSince(0);
}

void tst_TileButton::undoOfDeleteRestoresTheButton()
{
    TileButton *button = addButton({ { "icon", "stop" }, { "color", "#abcdef" },
                                     { "checkedColor", "Button Text" }, { "iconSize", 22 },
                                     { "radius", 3 }, { "enabled", false },
                                     { "checkable", true }, { "optionValue", 2 },
                                     { "x", 30 }, { "title", "Stop" } });
    addEval(button->action(), QStringLiteral("Automation.print('stop')"));
    button->setOption(valve());
    // The reading equals the option value, so the button becomes checked by following the
    // parameter and not by a press; nothing is written.
    readFromDevice(QVariant(2));
    QVERIFY(button->checked());
    m_device->writes.clear();
    // Selecting leaves no record, so one step back undoes the deletion alone.
    button->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileButton *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->icon(), QStringLiteral("stop"));
    QCOMPARE(back->color(), QStringLiteral("#abcdef"));
    QCOMPARE(back->checkedColor(), QStringLiteral("Button Text"));
    QCOMPARE(back->iconSize(), 22);
    QCOMPARE(back->radius(), 3);
    QVERIFY(!back->enabled());
    QVERIFY(back->checkable());
    // The check comes back with the button as part of its stored state, with no new reading from
    // the device.
    QVERIFY(back->checked());
    // The valve outlived the deletion, and the restored button has to find that same object again.
    QCOMPARE(back->option(), valve());
    QCOMPARE(back->optionValue().toInt(), 2);
    QCOMPARE(back->x(), 30);
    QCOMPARE(back->title(), QStringLiteral("Stop"));
    QCOMPARE(back->action()->sequence()->size(), 1);
    QVERIFY(back->action()->concurrent());
    // The restored button follows the parameter again.
    readFromDevice(QVariant(1));
    QVERIFY(!back->checked());
    // Redo deletes it again; neither step wrote to the plant.
    m_dashboard->history()->forwardCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    verifyNoWriteSince(0);
}

QTEST_MAIN(tst_TileButton)
#include "tst_tilebutton.moc"
