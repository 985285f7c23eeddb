/*
 * Exercises ParamGuiData, the component that turns a parameter's value into display text and typed
 * text back into a value. The cases build their own GuiFixture, so parameter, context and unit
 * system start fresh; the test clock and the default locale are process-wide and are put back
 * after use. Values go in through setValue() and are read as display text, while typed text goes
 * in through displayToValue(), setDisplay() or writeDisplay() and is checked on the parameter.
 * Listener cases have to call ztest::settle() before they look at the poll connection, because
 * connecting and disconnecting it is queued. The remaining cases cover colours, reset, unit
 * linking and JSON.
 */
#include "../paramtestsupport.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/units/units.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/time/timesubr.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>
#include <limits>

using namespace zel;

namespace {

// Shows how many connections the parameter's pollChanged has.
class PeekParameter : public Parameter
{
public:
    using Parameter::Parameter;
    // QObject::receivers() is protected, so a subclass is needed to reach it. It takes the signal
    // as the string that SIGNAL() builds, not as a member pointer.
    int pollReceivers() { return receivers(SIGNAL(pollChanged())); }
};

// A free parameter on a context that has a unit system; the clock advances a second per write,
// so every value change reaches `poll` at once.
struct GuiFixture
{
    // Declaration order matters: the context is given pointers to the registries and units above
    // it, and the parameter a pointer to the context. Members are destroyed in reverse, so the
    // parameter goes first and nothing outlives what it points to.
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Units units {nullptr};
    Context context {nullptr, &names, &factories, &units, nullptr, nullptr};
    PeekParameter param {&context};
    // Same start as the time set in init(), so the first setValue() writes at 1001.
    double clock = 1000.0;

    // Asks the parameter to create the component, so tests call it once and keep the pointer. The
    // parameter is the component's parent and owns it; tests must not delete it.
    ParamGuiData *gui()
    {
        return qobject_cast<ParamGuiData *>(param.createComponent(Parameter::CID_Gui));
    }
    // Moves the test clock and the value's own timestamp together. If the two differed, the poll's
    // rate limit could hold the change back and display checks right after the write would fail.
    void setValue(const QVariant &value)
    {
        clock += 1.0;
        ztest::setTime(clock);
        param.setValueInternal(value, clock);
    }
};

// Serves as an input that is no number and, in the per-locale table, as the mark for a refused
// text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Malformed text gives a null document and so an empty object, without an error. A typo in a
// literal would therefore look like JSON with all keys missing.
QJsonObject parseObject(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Qt Test runs the private slots as cases and takes the rows of a case from the slot with the same
// name plus "_data". init() and cleanup() run around each row, so every row starts at time 1000.
class tst_ParamGuiData : public QObject
{
    Q_OBJECT

private slots:
    void init() { ztest::setTime(1000.0); }
    // Also runs when a check fails, since a failing QCOMPARE just returns from the test slot. The
    // fake clock therefore never leaks into the next case.
    void cleanup() { TimeBase::resetTestClock(); }

    void factoryAndDefaults();
    void settersEmitOnlyOnChange_data();
    void settersEmitOnlyOnChange();
    void unitAndTypeRefreshDisplay();
    void valueToDisplay_data();
    void valueToDisplay();
    void displayHelpers();
    void convertInput_data();
    void convertInput();
    void inputLimitRefusal_data();
    void inputLimitRefusal();
    void displayToValue_data();
    void displayToValue();
    void typedTextPerLocale_data();
    void typedTextPerLocale();
    void enumComponent();
    void setDisplayWritesParameter();
    void interruptedInputWritesNothing_data();
    void interruptedInputWritesNothing();
    void displayWithoutListeners();
    void listenersFollowPoll();
    void destroyedListenerCounts();
    void destroyedStaleListenerSharingQtsLock();
    void unitMapInvalidated();
    void allocateColor();
    void resetKeepsTypeAndClamps();
    void linkUnitParameter();
    void toJson_data();
    void toJson();
    void fromJson();
    void fromJsonBadInput();
    void parameterComponentsJson();
};

// Pins the state of a freshly created component. Other cases build on these defaults: the clamped
// rows of displayToValue() never set limits and rely on 0 to 100.
void tst_ParamGuiData::factoryAndDefaults()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    QVERIFY(gui);
    QCOMPARE(gui->parent(), &f.param);
    QCOMPARE(gui->parameter(), &f.param);
    QVERIFY(qobject_cast<ParamComponent *>(gui));
    QVERIFY(qobject_cast<JsonSerializable *>(gui));

    QCOMPARE(gui->displayDecimals(), 2);
    QCOMPARE(gui->notation(), NumberFormatter::Fixed);
    QCOMPARE(gui->type(), DataType::Generic);
    QVERIFY(gui->visible());
    QVERIFY(!gui->color().isValid());
    QVERIFY(!gui->log() && !gui->locked() && !gui->readOnly() && !gui->readOnlyInAutoMode());
    QCOMPARE(gui->clampInputMin(), 0.0);
    QCOMPARE(gui->clampInputMax(), 100.0);
    QVERIFY(!gui->clampInput() && !gui->clampToZero());
    QVERIFY(gui->unit().isEmpty() && gui->description().isEmpty());
    // Limits apply only once switched on.
    QCOMPARE(gui->convertInput(250), 250.0);
    // Clamping starts switched off, so 250 and -5 pass although both lie outside the default
    // limits 0 to 100.
    QCOMPARE(gui->convertInput(-5), -5.0);
    f.setValue(3.14159);
    QCOMPARE(gui->display(), QStringLiteral("3.14"));
}

void tst_ParamGuiData::settersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("emitsOnRepeat");

    // The values must differ from the defaults, or the first write would emit nothing and the
    // expected count of one would fail. That is why "visible" is written as false and
    // "displayDecimals" as 4 rather than 2.
    QTest::newRow("log") << QByteArray("log") << QVariant(true) << 0;
    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(Qt::red)) << 0;
    QTest::newRow("visible") << QByteArray("visible") << QVariant(false) << 0;
    QTest::newRow("description") << QByteArray("description") << QVariant("Feed") << 0;
    QTest::newRow("locked") << QByteArray("locked") << QVariant(true) << 0;
    QTest::newRow("readOnly") << QByteArray("readOnly") << QVariant(true) << 0;
    QTest::newRow("readOnlyInAutoMode") << QByteArray("readOnlyInAutoMode") << QVariant(true) << 0;
    QTest::newRow("displayDecimals") << QByteArray("displayDecimals") << QVariant(4) << 0;
    QTest::newRow("notation") << QByteArray("notation")
                              << QVariant::fromValue(NumberFormatter::Scientific) << 0;
    QTest::newRow("unit") << QByteArray("unit") << QVariant("bar") << 0;
    QTest::newRow("type") << QByteArray("type") << QVariant::fromValue(DataType::Number) << 0;
    QTest::newRow("clampInputMin") << QByteArray("clampInputMin") << QVariant(-3.5) << 0;
    QTest::newRow("clampInputMax") << QByteArray("clampInputMax") << QVariant(7.0) << 0;
    QTest::newRow("clampInput") << QByteArray("clampInput") << QVariant(true) << 0;
    QTest::newRow("clampToZero") << QByteArray("clampToZero") << QVariant(true) << 0;
    // NaN never equals itself: writing it again stores and emits again.
    QTest::newRow("clampInputMin-nan") << QByteArray("clampInputMin") << QVariant(kNaN) << 1;
    QTest::newRow("clampInputMax-nan") << QByteArray("clampInputMax") << QVariant(kNaN) << 1;
}

// Goes through the meta-object by property name, so one body covers all the setters and also
// proves that the properties can be written and announce changes, as bindings need.
void tst_ParamGuiData::settersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, emitsOnRepeat);

    GuiFixture f;
    ParamGuiData *gui = f.gui();
    const QMetaProperty p = gui->metaObject()->property(
            gui->metaObject()->indexOfProperty(property.constData()));
    QVERIFY(p.isValid() && p.isWritable() && p.isFinal() && p.hasNotifySignal());
    QSignalSpy spy(gui, p.notifySignal());

    // Writing back the value just read must be silent.
    const QVariant before = p.read(gui);
    QVERIFY(p.write(gui, before));
    // The prefix matches clampInputMin and clampInputMax but not clampInput. A limit that is NaN
    // beforehand would emit on being written back; with the defaults 0 and 100 the expected count
    // is 0.
    QCOMPARE(spy.count(), property.startsWith("clampInputM") && std::isnan(before.toDouble()) ? 1 : 0);
    spy.clear();

    QVERIFY(p.write(gui, value));
    QCOMPARE(spy.count(), 1);
    QVERIFY(p.write(gui, value));
    // An ordinary value stays at one signal after the repeat, while the NaN rows reach two.
    QCOMPARE(spy.count(), 1 + emitsOnRepeat);
}

// The display unit depends on both unit and type, so a change of either must announce it, and a
// repeat of either must not.
void tst_ParamGuiData::unitAndTypeRefreshDisplay()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    QSignalSpy units(gui, &ParamGuiData::displayUnitChanged);
    QSignalSpy unitSpy(gui, &ParamGuiData::unitChanged);
    QSignalSpy typeSpy(gui, &ParamGuiData::typeChanged);
    gui->setUnit("bar");
    QCOMPARE(unitSpy.count(), 1);
    QCOMPARE(units.count(), 1);
    gui->setType(DataType::String);
    QCOMPARE(typeSpy.count(), 1);
    QCOMPARE(units.count(), 2);
    gui->setType(DataType::String);
    gui->setUnit("bar");
    // Still two: both repeated writes stop at the setter's comparison.
    QCOMPARE(units.count(), 2);

    // The cached text (kept while somebody listens) follows decimals and notation at once.
    gui->setType(DataType::Generic);
    gui->setUnit(QString());
    f.setValue(1.23456);
    // The spy is itself a listener of displayChanged, which is what keeps the text cached. No
    // settle() runs here, so the poll is not yet connected and the signals counted below come from
    // the setters.
    QSignalSpy display(gui, &ParamGuiData::displayChanged);
    gui->setDisplayDecimals(3);
    QCOMPARE(display.count(), 1);
    // 1.23456 was "1.23" with two decimals; the third decimal rounds 1.2345 up to 1.235.
    QCOMPARE(gui->display(), QStringLiteral("1.235"));
    gui->setNotation(NumberFormatter::Scientific);
    QCOMPARE(display.count(), 2);
    QCOMPARE(gui->display(), QStringLiteral("1.235E+00"));
}

// Each row is a complete setup: type, unit, unit map, number formats and formatting options, plus
// one value and the text it must give. The maps use the text form "from : to", the number formats
// "unit: format".
void tst_ParamGuiData::valueToDisplay_data()
{
    QTest::addColumn<DataType::Type>("type");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("displayMap");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<NumberFormatter::Notation>("notation");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    const auto G = DataType::Generic;
    const auto N = DataType::Number;
    const auto F = NumberFormatter::Fixed;
    const auto E = NumberFormatter::Scientific;
    QTest::newRow("double") << G << "" << "" << "" << 2 << F << QVariant(3.14159) << "3.14";
    // Whole numbers get the decimals too, so 7 reads "7.00".
    QTest::newRow("int-no-unit") << G << "" << "" << "" << 2 << F << QVariant(7) << "7.00";
    QTest::newRow("decimals-0") << N << "" << "" << "" << 0 << F << QVariant(2.6) << "3";
    QTest::newRow("scientific") << G << "" << "" << "" << 2 << E << QVariant(1234.5678)
                                << "1.23E+03";
    QTest::newRow("bool-on") << G << "" << "" << "" << 2 << F << QVariant(true) << "ON";
    // Booleans skip both number formatting and unit conversion. With bar mapped to kPa, a false
    // treated as a number would read "0.00".
    QTest::newRow("bool-off-with-unit") << N << "bar" << "bar : kPa" << "" << 2 << F
                                        << QVariant(false) << "OFF";
    QTest::newRow("unit-no-map") << N << "bar" << "" << "" << 1 << F << QVariant(2.54) << "2.5";
    QTest::newRow("unit-to-display-unit") << N << "bar" << "bar : kPa" << "" << 2 << F
                                          << QVariant(2.5) << "250.00";
    QTest::newRow("int-converted") << G << "bar" << "bar : kPa" << "" << 1 << F << QVariant(3)
                                   << "300.0";
    // 300 K minus 273.15 is 26.85, which one decimal shows as 26.9.
    QTest::newRow("offset-unit") << N << "K" << "K : \u00B0C" << "" << 1 << F << QVariant(300.0)
                                 << "26.9";
    // A format set for the display unit overrides the component's own settings: "1E" means one
    // decimal in scientific notation, so 250 kPa reads "2.5E+02" in spite of Fixed and four
    // decimals.
    QTest::newRow("display-unit-format-wins") << N << "bar" << "bar : kPa" << "kPa: 1E" << 4 << F
                                              << QVariant(2.5) << "2.5E+02";
    // Formats are looked up by the unit shown, here kPa. The entry for bar does not apply, and the
    // component's three decimals stay in force.
    QTest::newRow("format-of-other-unit-ignored") << N << "bar" << "bar : kPa" << "bar: 0" << 3
                                                  << F << QVariant(2.5) << "250.000";
    // A text held by a Number parameter is not parsed, even if it looks like a number. It appears
    // in quotes, which sets it apart from a real 2.5 bar that would read "250.00".
    QTest::newRow("numeric-text-not-converted") << N << "bar" << "bar : kPa" << "" << 2 << F
                                                << QVariant("2.5") << "\"2.5\"";
    QTest::newRow("string") << DataType::String << "bar" << "bar : kPa" << "" << 2 << F
                            << QVariant("2.5 open") << "2.5 open";
    // The String type ignores the decimals setting: 2.5 stays "2.5", not "2.50".
    QTest::newRow("string-number") << DataType::String << "" << "" << "" << 2 << F
                                   << QVariant(2.5) << "2.5";
    // The expected text comes from the same local-time formatter, so the row holds in any time
    // zone.
    QTest::newRow("timestamp") << DataType::Timestamp << "s" << "" << "" << 2 << F
                               << QVariant(1709294400.0) << TimeSubr::formatLocal(1709294400.0);
}

void tst_ParamGuiData::valueToDisplay()
{
    QFETCH(DataType::Type, type);
    QFETCH(QString, unit);
    QFETCH(QString, displayMap);
    QFETCH(QString, numberFormat);
    QFETCH(int, decimals);
    QFETCH(NumberFormatter::Notation, notation);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    GuiFixture f;
    f.units.setDisplayUnitMap(displayMap);
    f.units.setNumberFormat(numberFormat);
    ParamGuiData *gui = f.gui();
    gui->setType(type);
    gui->setUnit(unit);
    gui->setDisplayDecimals(decimals);
    gui->setNotation(notation);
    // Formats the value passed in, before the parameter has been given one. The checks below then
    // take the same value through the parameter, so the three routes must agree.
    QCOMPARE(gui->valueToDisplay(value), expected);
    f.setValue(value);
    QCOMPARE(gui->display(), expected);
    QCOMPARE(gui->formatCurrentValue(), expected);
}

// Changes unit and type on one component step by step, so each block depends on the settings left
// by the one before.
void tst_ParamGuiData::displayHelpers()
{
    GuiFixture f;
    f.units.setDisplayUnitMap("bar : kPa\nK : \u00B0C\nln/h : ln/min");
    ParamGuiData *gui = f.gui();
    f.setValue(2.5);

    // Without a unit the value stays as it is and the text still ends in a blank.
    QCOMPARE(gui->displayUnit(), QString());
    QCOMPARE(gui->displayValue(), QVariant(2.5));
    QCOMPARE(gui->displayWithUnit(), QStringLiteral("2.50 "));
    QCOMPARE(gui->displayConversion(), std::make_pair(1.0, 0.0));

    gui->setUnit("bar");
    QCOMPARE(gui->displayUnit(), QStringLiteral("kPa"));
    QCOMPARE(gui->displayValue().toDouble(), 250.0);
    QCOMPARE(gui->displayWithUnit(), QStringLiteral("250.00 kPa"));
    // The pair is factor and offset, applied as value * factor + offset: 2.5 bar * 100 + 0 gives
    // 250 kPa. For kelvin to Celsius it is value * 1 - 273.15.
    const auto [factor, offset] = gui->displayConversion();
    QCOMPARE(factor, 100.0);
    QCOMPARE(offset, 0.0);

    gui->setUnit("K");
    const auto kelvin = gui->displayConversion();
    QCOMPARE(kelvin.first, 1.0);
    QCOMPARE(kelvin.second, -273.15);

    // Timestamps, texts and non-numbers are passed through unchanged.
    gui->setType(DataType::Timestamp);
    // The unit is still K here. Conversion would give -270.65, so the unchanged 2.5 shows that the
    // Timestamp type skips it.
    QCOMPARE(gui->displayValue(), QVariant(2.5));
    gui->setType(DataType::Generic);
    f.setValue(QStringLiteral("300"));
    QCOMPARE(gui->displayValue(), QVariant(QStringLiteral("300")));
}

// The rows pin an order of steps: input that is not finite becomes 0, then the display unit is
// converted back to the parameter's unit, then the limits apply. Swapping any two of these would
// change at least one expected result.
void tst_ParamGuiData::convertInput_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<bool>("toZero");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");

    // Clamping to zero gives 0 for input below the minimum, although 0 itself lies below the
    // minimum of 10.
    QTest::newRow("below-to-zero") << "" << true << true << 10.0 << 100.0 << -5.0 << 0.0;
    QTest::newRow("below-to-min") << "" << true << false << 10.0 << 100.0 << -5.0 << 10.0;
    QTest::newRow("above-max") << "" << true << false << 0.0 << 100.0 << 250.0 << 100.0;
    QTest::newRow("inside") << "" << true << true << 0.0 << 100.0 << 42.5 << 42.5;
    // The comparison with the minimum is strict: exactly 10 is inside the range and is not sent to
    // 0.
    QTest::newRow("min-itself-stays") << "" << true << true << 10.0 << 100.0 << 10.0 << 10.0;
    // Clamping to zero has no effect of its own while clamping is off.
    QTest::newRow("no-clamp") << "" << false << true << 10.0 << 100.0 << -5.0 << -5.0;
    QTest::newRow("kNaN-is-zero") << "" << false << false << 0.0 << 100.0 << kNaN << 0.0;
    // Infinity counts as no number and becomes 0 first, then rises to the minimum of 10. It must
    // not end up at the maximum, as a plain comparison would have it.
    QTest::newRow("kInf-is-zero-then-min") << "" << true << false << 10.0 << 100.0 << kInf << 10.0;
    QTest::newRow("minus-kInf-is-zero") << "" << false << false << 0.0 << 1.0 << -kInf << 0.0;
    // Input is in the display unit (kPa); limits are in the parameter's unit (bar).
    QTest::newRow("display-unit") << "bar" << false << false << 0.0 << 100.0 << 250.0 << 2.5;
    // 500 kPa is 5 bar, which is above the limit of 3 bar. Comparing before converting would give
    // the wrong result, since limits are kept in the parameter's unit.
    QTest::newRow("limit-in-unit") << "bar" << true << false << 0.0 << 3.0 << 500.0 << 3.0;
    QTest::newRow("offset-unit") << "K" << false << false << 0.0 << 100.0 << 25.0 << 298.15;
    QTest::newRow("kNaN-before-offset") << "K" << false << false << 0.0 << 100.0 << kNaN << 273.15;
    // Factors that are exact on paper stay exact: 60 min in an hour.
    QTest::newRow("exact-factor") << "ln/h" << false << false << 0.0 << 100.0 << 1.5 << 90.0;
    // 0.1 ln/min * 60 is exactly 6 ln/h. A division by a rounded 1/60 could be off in the last
    // digit, which the 17-digit comparison in convertInput() would reveal.
    QTest::newRow("exact-factor-small") << "ln/h" << false << false << 0.0 << 100.0 << 0.1 << 6.0;
}

void tst_ParamGuiData::convertInput()
{
    QFETCH(QString, unit);
    QFETCH(bool, clamp);
    QFETCH(bool, toZero);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, input);
    QFETCH(double, expected);

    GuiFixture f;
    // One map serves all rows. Rows with an empty unit match none of its entries, so their input
    // is taken without conversion.
    f.units.setDisplayUnitMap("bar : kPa\nK : \u00B0C\nln/h : ln/min");
    ParamGuiData *gui = f.gui();
    gui->setUnit(unit);
    gui->setClampInput(clamp);
    gui->setClampToZero(toZero);
    gui->setClampInputMin(min);
    gui->setClampInputMax(max);
    // To the last bit: a fuzzy comparison would take 89.99999999999999 for 90.
    QCOMPARE(QString::number(gui->convertInput(input), 'g', 17),
             QString::number(expected, 'g', 17));
}

// An empty refusal means the value is accepted. Unlike convertInput(), nothing is changed here: a
// value outside the limits is reported, not moved to the nearest one.
void tst_ParamGuiData::inputLimitRefusal_data()
{
    QTest::addColumn<DataType::Type>("type");
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<bool>("toZero");
    QTest::addColumn<double>("min");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");

    const auto N = DataType::Number;
    QTest::newRow("inside") << N << true << false << 10.0 << QVariant(42.5) << "";
    // The limits themselves are allowed: 100 passes with a maximum of 100, and a value held as an
    // integer is checked like any other number.
    QTest::newRow("at the limits") << N << true << false << 10.0 << QVariant(100) << "";
    QTest::newRow("above") << N << true << false << 10.0 << QVariant(250.5)
                           << "250.5 is outside the input limits 10 to 100";
    QTest::newRow("below") << N << true << false << 10.0 << QVariant(-5)
                           << "-5 is outside the input limits 10 to 100";
    // Typing below the limits gives 0 there.
    QTest::newRow("zero with clamp to zero") << N << true << true << 10.0 << QVariant(0.0) << "";
    QTest::newRow("zero without") << N << true << false << 10.0 << QVariant(0.0)
                                  << "0 is outside the input limits 10 to 100";
    // NaN is neither below the minimum nor above the maximum, so a check for those two alone would
    // let it through. It is refused even though clamping to zero is on.
    QTest::newRow("no number") << N << true << true << 10.0 << QVariant(kNaN)
                               << "nan is outside the input limits 10 to 100";
    QTest::newRow("no limits") << N << false << false << 10.0 << QVariant(250.5) << "";
    // Limits concern numbers. The text "250" passes under the String type, while the number 250.5
    // is refused above.
    QTest::newRow("text takes none")
        << DataType::String << true << false << 10.0 << QVariant("250") << "";
}

// A value that was not typed (a stored one) against the limits that typing is held to.
void tst_ParamGuiData::inputLimitRefusal()
{
    QFETCH(DataType::Type, type);
    QFETCH(bool, clamp);
    QFETCH(bool, toZero);
    QFETCH(double, min);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setType(type);
    gui->setClampInput(clamp);
    gui->setClampToZero(toZero);
    gui->setClampInputMin(min);
    // Fixed for all rows; the refusal texts in the table spell out this 100.
    gui->setClampInputMax(100);
    QCOMPARE(gui->inputLimitRefusal(value), refusal);
}

// Covers what typed text becomes for each type. An expression is evaluated, a failure gives an
// invalid variant, and only a valid result goes on to be clamped.
void tst_ParamGuiData::displayToValue_data()
{
    QTest::addColumn<DataType::Type>("type");
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    const auto N = DataType::Number;
    const auto G = DataType::Generic;
    QTest::newRow("number") << N << false << "12.5" << QVariant(12.5);
    QTest::newRow("number-expression") << N << false << "2*3" << QVariant(6.0);
    // Clamped to the default maximum of 100, since the test sets no limits of its own.
    QTest::newRow("number-clamped") << N << true << "250" << QVariant(100.0);
    // Refused text gives no value (an invalid variant): nothing is written, not 0.
    const QVariant refused;
    QTest::newRow("number-empty") << N << false << "" << refused;
    QTest::newRow("number-blank") << N << false << "  " << refused;
    QTest::newRow("number-garbage") << N << false << "no such thing" << refused;
    QTest::newRow("number-undefined-name") << N << false << "nosuchname" << refused;
    // The expression itself succeeds, but its result is text. Number refuses that, while Generic
    // keeps such a result, as in the "generic-text" row.
    QTest::newRow("number-text-result") << N << false << "'abc'" << refused;
    QTest::newRow("number-Infinity") << N << false << "Infinity" << refused;
    QTest::newRow("number-NaN") << N << false << "NaN" << refused;
    // Too large for a double, so it reads as infinity. The next row reaches the same state through
    // arithmetic: both operands are finite and the product is not.
    QTest::newRow("number-huge") << N << false << "1e400" << refused;
    QTest::newRow("number-huge-expression") << N << false << "1e308*10" << refused;
    QTest::newRow("number-throws") << N << false << "(() => { throw new Error('no'); })()"
                                   << refused;
    // With clamping on, a failed evaluation must not slip through as 0 or as the lower limit.
    QTest::newRow("number-throws-clamped-min") << N << true << "(() => { throw 1; })()"
                                               << refused;
    QTest::newRow("number-comma-in-call") << N << false << "Math.max(1, 2.5)" << QVariant(2.5);
    // The commas inside the parentheses of a call, as in the row above, separate arguments. A
    // comma outside them forms a sequence that would evaluate to its last part, 5, and is refused
    // instead.
    QTest::newRow("number-comma-sequence") << N << false << "(1, 5) , 5" << refused;
    QTest::newRow("generic-number") << G << false << "5" << QVariant(5.0);
    QTest::newRow("generic-expression") << G << false << "1+2" << QVariant(3.0);
    QTest::newRow("generic-text") << G << false << "'open'" << QVariant("open");
    QTest::newRow("generic-bool") << G << false << "true" << QVariant(true);
    // Limits work on numbers, so clamping turns true into 1.0. Without clamping, the row above
    // keeps the boolean.
    QTest::newRow("generic-bool-clamped") << G << true << "true" << QVariant(1.0);
    // Text cannot be held to numeric limits, so it is refused once clamping is on, although
    // Generic takes it otherwise.
    QTest::newRow("generic-text-clamped") << G << true << "'open'" << refused;
    QTest::newRow("generic-empty") << G << false << "" << refused;
    QTest::newRow("generic-infinity") << G << false << "Infinity" << refused;
    QTest::newRow("generic-undefined-name") << G << false << "nosuchname" << refused;
    // The comma is part of a quoted text here, not a separator between values, so the text is
    // kept.
    QTest::newRow("generic-comma-in-text") << G << false << "'1,5'" << QVariant("1,5");
    // String input is neither evaluated, trimmed nor clamped: the blanks at both ends survive.
    QTest::newRow("string") << DataType::String << true << " 12 ab " << QVariant(" 12 ab ");
    // For the String type an empty text is a value in its own right. For the numeric types it
    // means that nothing was entered.
    QTest::newRow("string-empty") << DataType::String << false << "" << QVariant(QString(""));
    // The text names no zone and is read as local time: 13:00 has to match 1709294400, which is
    // 12:00 UTC, so the row needs a local time one hour ahead of UTC. Clamping is on but does not
    // touch timestamps, or the result would be 100.
    QTest::newRow("timestamp-iso") << DataType::Timestamp << true << "2024-03-01T13:00:00.250"
                                   << QVariant(1709294400.25);
    QTest::newRow("timestamp-expression") << DataType::Timestamp << true << "1000+1"
                                          << QVariant(1001.0);
    QTest::newRow("timestamp-garbage") << DataType::Timestamp << false << "'x'" << refused;
    QTest::newRow("timestamp-comma") << DataType::Timestamp << false << "1000,5" << refused;
}

void tst_ParamGuiData::displayToValue()
{
    QFETCH(DataType::Type, type);
    QFETCH(bool, clamp);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);

    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setType(type);
    gui->setClampInput(clamp);
    const QVariant result = gui->displayToValue(text);
    // Checked separately because variants holding numbers of different types can compare equal by
    // value. Without this line a result of the wrong type could pass as the expected one.
    QCOMPARE(result.typeId(), expected.typeId());
    QCOMPARE(result, expected);
}

// Crosses each text with both numeric types and three locales. Number and Generic share the
// expected values, so the two types must read the same text alike.
void tst_ParamGuiData::typedTextPerLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<DataType::Type>("type");
    QTest::addColumn<QString>("text");
    // The value written, or NaN when the text is refused.
    QTest::addColumn<double>("written");
    // A part of the refusal's text.
    QTest::addColumn<QString>("why");

    const double no = kNaN;
    const QString comma = QStringLiteral("comma separates values");
    const QString notNumber = QStringLiteral("is not a number");
    const QString empty = QStringLiteral("No value entered");
    // The three numbers are the values written under C, German and French. One reason is enough
    // for a row, because the locales that refuse a text all give the same one.
    struct Row
    {
        const char *text;
        double c, de, fr;
        QString why; // for the locales that refuse
    };
    // For example, "1.234,5" is 1234.5 in German, where the point groups digits and the comma is
    // the decimal sign; C and French refuse it. "1 234" is a number only in French, which groups
    // with a space.
    const Row rows[] = {
        {"1,5", no, 1.5, 1.5, comma},
        {"0,5", no, 0.5, 0.5, comma},
        {"1.234,5", no, 1234.5, no, comma},
        {"1 234,5", no, no, 1234.5, comma},
        {"1\u202F234,5", no, no, 1234.5, comma},
        {"1,5e3", no, 1500, 1500, comma},
        {",5", no, 0.5, 0.5, comma},
        {"2,", no, 2, 2, comma},
        {"1,234.5", no, no, no, comma},
        {"", no, no, no, empty},
        {"1 234", no, no, 1234, notNumber},
        {"1.5", 1.5, 1.5, 1.5, {}},
        // The C locale comes first: a point is a decimal point everywhere.
        {"1.234", 1.234, 1.234, 1.234, {}},
        {" 2.5 ", 2.5, 2.5, 2.5, {}},
        {"2*0.75", 1.5, 1.5, 1.5, {}},
        {"Math.min(3, 4)", 3, 3, 3, {}},
    };
    const std::pair<const char *, DataType::Type> types[] = {{"number", DataType::Number},
                                                             {"generic", DataType::Generic}};
    for (const auto &[typeName, type] : types) {
        for (const Row &row : rows) {
            // Pairs the columns with their locales; the order must follow the fields of Row.
            const std::pair<const char *, double> perLocale[] = {
                    {"C", row.c}, {"de_DE", row.de}, {"fr_FR", row.fr}};
            for (const auto &[locale, written] : perLocale) {
                // Locale, type and text together keep the row names distinct. The text is decoded
                // as UTF-8 because one row holds the narrow no-break space U+202F, which Latin-1
                // cannot carry.
                QTest::addRow("%s %s \"%s\"", locale, typeName, row.text)
                        << QString::fromLatin1(locale) << type << QString::fromUtf8(row.text)
                        << written << row.why;
            }
        }
    }
}

// What a person types into a value field, in the locale of the session: a number in the C
// locale or the session's locale is that number; anything else is written only when it
// evaluates to a finite number, and a comma sequence is never evaluated (it would give 5 for
// "1,5"). A refused text keeps the parameter's value and says why.
void tst_ParamGuiData::typedTextPerLocale()
{
    QFETCH(QString, locale);
    QFETCH(DataType::Type, type);
    QFETCH(QString, text);
    QFETCH(double, written);
    QFETCH(QString, why);

    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // next line replaces it. The guard restores it even when a check returns early; otherwise
    // later cases would run in the wrong locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });

    GuiFixture f;
    f.param.setName(QStringLiteral("FlowSetpoint"));
    ParamGuiData *gui = f.gui();
    gui->setType(type);
    // No row writes 7, so finding it afterwards proves that a refused text left the value alone.
    // The spy is created after this write and does not count it.
    f.setValue(7.0);
    QSignalSpy values(&f.param, &Parameter::valueChanged);
    // An accepted text must not log anything: the pattern matches any warning that is not empty,
    // and such a warning fails the row.
    if (!std::isnan(written))
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QString refusal = gui->writeDisplay(text);
    if (std::isnan(written)) {
        // Prints the actual refusal on failure, which a plain QVERIFY would hide.
        QVERIFY2(refusal.contains(why), qPrintable(refusal));
        QCOMPARE(values.count(), 0);
        QCOMPARE(f.param.value(), QVariant(7.0));
    } else {
        QCOMPARE(refusal, QString());
        QCOMPARE(values.count(), 1);
        QCOMPARE(f.param.value().toDouble(), written);
    }
}

void tst_ParamGuiData::enumComponent()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    // Unit and map are set so that a bypassed enum would show: 3 bar formatted as a number reads
    // "300.00", while the enum gives "3".
    gui->setUnit("bar");
    f.units.setDisplayUnitMap("bar : kPa");
    f.param.createComponent(Parameter::CID_Enum);
    auto *e = qobject_cast<EnumComponent *>(f.param.getComponent(Parameter::CID_Enum));
    QVERIFY(e);
    // The enum's text replaces number formatting and unit conversion.
    f.setValue(3);
    QCOMPARE(gui->display(), e->keyToValue(3));
    QCOMPARE(gui->display(), QStringLiteral("3"));
    // A text that no entry carries gives no value, not a number.
    QCOMPARE(gui->displayToValue("3"), e->keyFromValue("3"));
    QVERIFY(!gui->displayToValue("Open").isValid());
    // Number and String types don't consult the enum.
    gui->setType(DataType::Number);
    // Read as 300 kPa and converted back to 3 bar, so the enum component that still exists plays
    // no part.
    QCOMPARE(gui->displayToValue("300"), QVariant(3.0));
    gui->setType(DataType::String);
    QCOMPARE(gui->valueToDisplay(3), QStringLiteral("3"));
}

// Takes typed text the whole way: 150 kPa becomes 1.5 bar in both value and raw value, is stamped
// with the current time, and reads back as "150.00".
void tst_ParamGuiData::setDisplayWritesParameter()
{
    GuiFixture f;
    f.units.setDisplayUnitMap("bar : kPa");
    ParamGuiData *gui = f.gui();
    gui->setUnit("bar");
    gui->setType(DataType::Number);
    // The write takes its timestamp from the test clock, so the clock is set directly and checked
    // through valueUpdateTime().
    ztest::setTime(2000.0);
    QSignalSpy values(&f.param, &Parameter::valueChanged);
    gui->setDisplay("150");
    QCOMPARE(values.count(), 1);
    QCOMPARE(f.param.value(), QVariant(1.5));
    QCOMPARE(f.param.raw(), QVariant(1.5));
    QCOMPARE(f.param.valueUpdateTime(), 2000.0);
    QCOMPARE(gui->display(), QStringLiteral("150.00"));
    // Writing through the property is the same.
    QVERIFY(gui->setProperty("display", QStringLiteral("2*100")));
    // The expression gives 200 in the display unit kPa, which is 2 bar. Evaluation comes before
    // conversion.
    QCOMPARE(f.param.value(), QVariant(2.0));
}

void tst_ParamGuiData::interruptedInputWritesNothing_data()
{
    QTest::addColumn<DataType::Type>("type");
    QTest::addColumn<bool>("clamp");
    QTest::newRow("number") << DataType::Number << false;
    QTest::newRow("generic") << DataType::Generic << false;
    QTest::newRow("generic-clamped") << DataType::Generic << true;
    QTest::newRow("timestamp") << DataType::Timestamp << false;
}

// An expression that never ends is cut off by the context's time limit: nothing is written
// (neither 0 nor an empty value), the cut is logged with the parameter's name, and the next
// input is evaluated as usual.
void tst_ParamGuiData::interruptedInputWritesNothing()
{
    QFETCH(DataType::Type, type);
    QFETCH(bool, clamp);

    GuiFixture f;
    // A short limit keeps the endless loop from holding up the test run.
    f.context.setParseTimeLimit(20);
    f.param.setName(QStringLiteral("Heater"));
    ParamGuiData *gui = f.gui();
    gui->setType(type);
    gui->setClampInput(clamp);
    // On the clamped row the default maximum of 100 would cut the later 1002 down. The high limit
    // keeps the expected result the same for all rows.
    gui->setClampInputMax(1e12);
    f.setValue(7.0);
    QSignalSpy values(&f.param, &Parameter::valueChanged);

    const QString endless = QStringLiteral("(() => { while (true) {} })()");
    // Has to be announced before the call that logs it. Qt Test also fails the case if the message
    // never comes, so this checks the log text as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[param\\] Heater: evaluating .*interrupted")));
    gui->setDisplay(endless);
    QCOMPARE(values.count(), 0);
    QCOMPARE(f.param.value(), QVariant(7.0));

    // The engine takes the next evaluation; an expression that fails writes nothing either.
    gui->setDisplay(QStringLiteral("1000+2"));
    QCOMPARE(values.count(), 1);
    QCOMPARE(f.param.value().toDouble(), 1002.0);
    // A failing expression logs a different message from the one for a cut-off evaluation, so the
    // two causes can be told apart in the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[param\\] Heater: not written: ")));
    gui->setDisplay(QStringLiteral("(() => { throw 1; })()"));
    QCOMPARE(values.count(), 1);
}

void tst_ParamGuiData::displayWithoutListeners()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    {
        QSignalSpy display(gui, &ParamGuiData::displayChanged); // a listener for the spy's life
        QCOMPARE(gui->displayListeners(), 1);
        // Lets the queued poll connection be made, so that the spy's end is tested from the
        // connected state and not just from a pending one.
        ztest::settle();
    }
    QCOMPARE(gui->displayListeners(), 0);
    ztest::settle();

    // Nobody listens: each read formats the current poll; nothing is pushed.
    QSignalSpy poll(&f.param, &Parameter::pollChanged);
    f.setValue(1.0);
    QCOMPARE(gui->display(), QStringLiteral("1.00"));
    f.setValue(2.0);
    // The spy sits on the parameter's own signal and does not count as a display listener. Two
    // polls show that both writes arrived, so the texts read here were formatted on demand and did
    // not come from a stale cache.
    QCOMPARE(poll.count(), 2);
    QCOMPARE(gui->display(), QStringLiteral("2.00"));
}

// Follows the life of the poll connection: the first display listener queues it, settle() makes
// it, and losing the last listener queues its removal. The listener count changes at once, the
// connection later.
void tst_ParamGuiData::listenersFollowPoll()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    f.setValue(1.0);
    QObject view;
    int pushed = 0;
    connect(gui, &ParamGuiData::displayChanged, &view, [&pushed] { ++pushed; });
    QCOMPARE(gui->displayListeners(), 1);
    // The switch waits for the queued update; a second listener queues nothing more.
    QObject view2;
    // The handle is kept so that this one connection can be ended further down without touching
    // the other.
    auto second = connect(gui, &ParamGuiData::displayChanged, &view2, [] {});
    QCOMPARE(gui->displayListeners(), 2);
    QCOMPARE(f.param.pollReceivers(), 0);
    ztest::settle();
    QCOMPARE(f.param.pollReceivers(), 1);
    QCOMPARE(pushed, 1); // the first update formats the current value
    QCOMPARE(gui->display(), QStringLiteral("1.00"));

    f.setValue(2.0);
    QCOMPARE(pushed, 2);
    QCOMPARE(gui->display(), QStringLiteral("2.00"));
    // The same text again is no change.
    f.setValue(2.001);
    // 2.001 rounds to "2.00" at two decimals. The poll moved but the text did not, so nothing is
    // pushed.
    QCOMPARE(pushed, 2);

    // Poll is rate-limited: a change within a quarter second is shown when poll moves.
    f.param.setValueInternal(5.0, f.clock + 0.1);
    // The value was stamped 0.1 s after the previous write, inside the quarter second, so the poll
    // has not passed it on yet. QTRY_COMPARE then runs the event loop until the delayed poll
    // arrives.
    QCOMPARE(pushed, 2);
    QTRY_COMPARE(pushed, 3);
    QCOMPARE(gui->display(), QStringLiteral("5.00"));

    disconnect(second);
    QCOMPARE(gui->displayListeners(), 1);
    // A null slot ends all connections from this signal to the view.
    QObject::disconnect(gui, &ParamGuiData::displayChanged, &view, nullptr);
    QCOMPARE(gui->displayListeners(), 0);
    // Still connected until the queued update runs.
    QCOMPARE(f.param.pollReceivers(), 1);
    ztest::settle();
    QCOMPARE(f.param.pollReceivers(), 0);
    f.setValue(7.0);
    // With the poll disconnected again, the text must be formatted on this read. A cache left over
    // from the listening phase would still say "5.00".
    QCOMPARE(gui->display(), QStringLiteral("7.00"));
    // Reconnecting within one turn queues one update and one poll connection.
    connect(gui, &ParamGuiData::displayChanged, &view, [] {});
    QObject::disconnect(gui, &ParamGuiData::displayChanged, &view, nullptr);
    connect(gui, &ParamGuiData::displayChanged, &view, [] {});
    ztest::settle();
    // Connect, disconnect and connect again end in a single poll connection. A second one would
    // make each poll update the text twice.
    QCOMPARE(f.param.pollReceivers(), 1);
}

// Listeners can vanish without an explicit disconnect of the signal, so the count must hold when a
// receiver is deleted and when a disconnect names no signal.
void tst_ParamGuiData::destroyedListenerCounts()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    auto *view = new QObject;
    connect(gui, &ParamGuiData::displayChanged, view, [] {});
    connect(gui, &ParamGuiData::displayChanged, view, [] {});
    // Connections are counted, not receivers: one object connected twice counts as two, and its
    // deletion takes both away.
    QCOMPARE(gui->displayListeners(), 2);
    delete view;
    QCOMPARE(gui->displayListeners(), 0);

    // A wildcard disconnect is reported once; the count is taken from what is left.
    QObject a, b;
    connect(gui, &ParamGuiData::displayChanged, &a, [] {});
    connect(gui, &ParamGuiData::displayChanged, &b, [] {});
    // A connection to another signal on the same receiver, which must not be counted as a display
    // listener.
    connect(gui, &ParamGuiData::logChanged, &b, [] {});
    QCOMPARE(gui->displayListeners(), 2);
    // Ends all signals to the first object. What is left for displayChanged is the one connection
    // to the second.
    gui->disconnect(&a);
    QCOMPARE(gui->displayListeners(), 1);
    ztest::settle();
    QCOMPARE(f.param.pollReceivers(), 1);
    // Without arguments this drops the connections of all signals to all receivers, so the poll
    // connection has to go as well.
    gui->disconnect();
    QCOMPARE(gui->displayListeners(), 0);
    ztest::settle();
    QCOMPARE(f.param.pollReceivers(), 0);
    int pushed = 0;
    connect(gui, &ParamGuiData::displayChanged, &a, [&pushed] { ++pushed; });
    ztest::settle();
    f.setValue(9.0);
    // A listener added after the wildcard disconnect is served again, and with one push, so the
    // poll connection was made anew and not doubled.
    QCOMPARE(pushed, 1);
}

// Qt guards connections with a small pool of mutexes picked by the object's address, and tells
// of a destroyed listener while it holds that listener's one. A listener whose mutex is the
// device's or the gui data's must not hang the program when it goes.
void tst_ParamGuiData::destroyedStaleListenerSharingQtsLock()
{
    GuiFixture f;
    ztest::TestDevice device(&f.context, nullptr);
    // The parameter belongs to a device, because staleness follows the device's ready state.
    Parameter p(&device, 0, 0, "T");
    auto *gui = qobject_cast<ParamGuiData *>(p.createComponent(Parameter::CID_Gui));
    QVERIFY(gui);
    // Has to equal the size of Qt's internal mutex pool, and the modulo below has to match how Qt
    // picks from it. With other numbers the search would still find an object, but one that shares
    // no mutex.
    constexpr quintptr PoolSize = 131;
    for (const QObject *shared : { static_cast<const QObject *>(&device),
                                   static_cast<const QObject *>(gui) }) {
        // Candidates are kept alive during the search. Freed ones could hand the same address back
        // to the allocator again and again, and the loop would make no progress.
        std::vector<std::unique_ptr<QObject>> candidates;
        QObject *listener = nullptr;
        // The upper bound ends the search if no address fits; the check after the loop then fails
        // instead of the test hanging.
        while (!listener && candidates.size() < 100000) {
            candidates.push_back(std::make_unique<QObject>());
            if (quintptr(candidates.back().get()) % PoolSize == quintptr(shared) % PoolSize)
                listener = candidates.back().get();
        }
        QVERIFY(listener);
        connect(gui, &ParamGuiData::staleChanged, listener, [] {});
        // Deletes the listener and nothing else, while its connection is still there. This is the
        // moment that could hang; the pointer must not be used afterwards.
        std::erase_if(candidates, [&](const auto &c) { return c.get() == listener; });
        ztest::settle();

        // A listener that comes after is told of the device's change.
        QSignalSpy changes(gui, &ParamGuiData::staleChanged);
        device.setReady(false);
        QCOMPARE(changes.count(), 1);
        QVERIFY(gui->stale());
        // Going back to ready also restores the starting state for the second pass of the loop.
        device.setReady(true);
        QCOMPARE(changes.count(), 2);
    }
}

// A change in the unit system must reach a component that already has listeners, without a new
// value being written.
void tst_ParamGuiData::unitMapInvalidated()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setUnit("bar");
    f.setValue(2.5);
    QObject view;
    QStringList texts;
    // Reads the text inside the signal handler, as a view would. The new text must already be in
    // place when the signal is sent.
    connect(gui, &ParamGuiData::displayChanged, &view, [&] { texts.append(gui->display()); });
    // Connects the poll and pushes the first text, "2.50", which becomes the first entry of the
    // list.
    ztest::settle();
    QSignalSpy unitSpy(gui, &ParamGuiData::displayUnitChanged);
    f.units.setDisplayUnitMap("bar : kPa");
    QCOMPARE(unitSpy.count(), 1);
    QCOMPARE(gui->displayUnit(), QStringLiteral("kPa"));
    QCOMPARE(texts, (QStringList {"2.50", "250.00"}));
    f.units.setNumberFormat("kPa: 0");
    // The format "0" asks for no decimals, so 250 kPa reads "250". A new number format announces
    // the display unit again even though the unit is still kPa.
    QCOMPARE(texts.last(), QStringLiteral("250"));
    QCOMPARE(unitSpy.count(), 2);
}

void tst_ParamGuiData::allocateColor()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    QSignalSpy spy(gui, &ParamGuiData::colorChanged);
    QList<float> hues;
    for (int i = 0; i < 8; ++i) {
        // An existing colour is kept, so it has to be cleared before another can be allocated.
        gui->setColor(QColor());
        // Called by name to prove that the method is known to the meta-object system. The direct
        // call further down would compile without that.
        QVERIFY(QMetaObject::invokeMethod(gui, "allocateColor"));
        const QColor c = gui->color();
        QVERIFY(c.isValid());
        QCOMPARE(c.spec(), QColor::Hsv);
        QCOMPARE(c.hsvSaturationF(), 1.0f);
        // QColor keeps its components as 16-bit integers, so 0.9 does not come back exactly and
        // needs a tolerance. 1.0 is stored exactly and can be compared directly.
        QVERIFY(qAbs(c.valueF() - 0.9f) < 1e-4);
        QCOMPARE(c.alphaF(), 1.0f);
        QVERIFY(c.hsvHueF() >= 0 && c.hsvHueF() < 1);
        hues.append(c.hsvHueF());
    }
    // std::unique removes neighbouring duplicates only, hence the sort. The check asks for more
    // than one distinct hue, not for eight different ones.
    std::sort(hues.begin(), hues.end());
    QVERIFY(std::unique(hues.begin(), hues.end()) - hues.begin() > 1);

    // A colour that exists is kept.
    gui->setColor(QColor("#123456"));
    spy.clear();
    gui->allocateColor();
    QCOMPARE(gui->color(), QColor("#123456"));
    QCOMPARE(spy.count(), 0);
}

// Gives all the properties a value other than the default first, so that reset has something to
// announce for those it restores and something to lose for those it must keep.
void tst_ParamGuiData::resetKeepsTypeAndClamps()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setColor(Qt::red);
    gui->setLog(true);
    gui->setVisible(false);
    gui->setDescription("Feed");
    gui->setLocked(true);
    gui->setReadOnly(true);
    gui->setReadOnlyInAutoMode(true);
    gui->setDisplayDecimals(5);
    gui->setNotation(NumberFormatter::Scientific);
    gui->setUnit("bar");
    gui->setType(DataType::Number);
    gui->setClampInputMin(-1);
    gui->setClampInputMax(1);
    gui->setClampInput(true);
    gui->setClampToZero(true);
    f.param.setName("Feed");
    // A second component, there to show that the parameter's reset drops it while the gui
    // component stays.
    f.param.createComponent(Parameter::CID_Enum);

    QStringList order;
    // Record emission order with lambdas per signal.
    QObject context;
    // The receiver object ends the connections with the test's scope. The name is captured as a
    // pointer, which holds because the callers pass string literals.
    auto record = [&](auto signal, const char *name) {
        connect(gui, signal, &context, [&order, name] { order.append(QString::fromLatin1(name)); });
    };
    record(&ParamGuiData::colorChanged, "color");
    record(&ParamGuiData::logChanged, "log");
    record(&ParamGuiData::visibleChanged, "visible");
    record(&ParamGuiData::descriptionChanged, "description");
    record(&ParamGuiData::lockedChanged, "locked");
    record(&ParamGuiData::readOnlyChanged, "readOnly");
    record(&ParamGuiData::readOnlyInAutoModeChanged, "readOnlyInAutoMode");
    record(&ParamGuiData::displayDecimalsChanged, "displayDecimals");
    record(&ParamGuiData::notationChanged, "notation");
    record(&ParamGuiData::unitChanged, "unit");
    // Type and clampInput are recorded to show their silence: neither may appear in the expected
    // order below.
    record(&ParamGuiData::typeChanged, "type");
    record(&ParamGuiData::clampInputChanged, "clampInput");

    // Reset through the parameter, which must clear its own name and pass the reset on to the
    // component. The list checks the order of the signals as well as their number.
    f.param.reset();
    QCOMPARE(order, (QStringList {"color", "log", "visible", "description", "locked", "readOnly",
                                  "readOnlyInAutoMode", "displayDecimals", "notation", "unit"}));
    // The same object survives, so pointers held by views stay valid across a reset.
    QCOMPARE(f.param.getComponent(Parameter::CID_Gui), gui);
    QCOMPARE(f.param.componentCount(), 1);
    QVERIFY(f.param.name().isEmpty());
    QVERIFY(!gui->color().isValid());
    QVERIFY(gui->visible() && !gui->log() && !gui->locked());
    QCOMPARE(gui->displayDecimals(), 2);
    QCOMPARE(gui->unit(), QString());
    QCOMPARE(gui->type(), DataType::Number);
    QCOMPARE(gui->clampInputMin(), -1.0);
    QCOMPARE(gui->clampInputMax(), 1.0);
    QVERIFY(gui->clampInput() && gui->clampToZero());

    // A second reset changes nothing.
    order.clear();
    // Called on the component directly; everything it restores is already at its default, so no
    // setter emits.
    gui->reset();
    QVERIFY(order.isEmpty());
}

// A linked target takes its unit from the text of another parameter. It is taken once, when the
// target has no unit and the text is not empty, and is not followed after that.
void tst_ParamGuiData::linkUnitParameter()
{
    GuiFixture f;
    Parameter unitParam(&f.context);
    Parameter other(&f.context);
    ParamGuiData *target = f.gui();

    // The unit parameter has no text yet: nothing taken; its first non-empty text is.
    ParamGuiData::linkUnitParameter(target, &unitParam);
    // The test never created this component, so linking must have added it to the unit parameter.
    auto *source = qobject_cast<ParamGuiData *>(unitParam.getComponent(Parameter::CID_Gui));
    QVERIFY(source);
    // Under the String type the display text is the value as it stands, without number formatting
    // or evaluation.
    source->setType(DataType::String);
    QCOMPARE(target->unit(), QString());
    ztest::settle(); // the link listens: the source now follows its poll
    QCOMPARE(source->displayListeners(), 1);
    // The timestamp is moved on by hand because setValue() writes to the fixture's own parameter.
    // Without the extra second the poll's rate limit could delay the text.
    f.clock += 1;
    unitParam.setValueInternal(QStringLiteral("  bar \n"), f.clock);
    // Blanks and the line break around the text are trimmed, so that the unit can match an entry
    // in the unit map.
    QCOMPARE(target->unit(), QStringLiteral("bar"));
    // Kept once set.
    f.clock += 1;
    unitParam.setValueInternal(QStringLiteral("kPa"), f.clock);
    QCOMPARE(target->unit(), QStringLiteral("bar"));

    // A target with a unit keeps it; the link is taken at once when text is there.
    auto *second = qobject_cast<ParamGuiData *>(other.createComponent(Parameter::CID_Gui));
    ParamGuiData::linkUnitParameter(second, &unitParam);
    // No settle() is needed: the text was already there when the link was made.
    QCOMPARE(second->unit(), QStringLiteral("kPa"));

    // The link ends with the target, and does nothing once the source is gone.
    {
        // The target dies with this parameter at the end of the block, while the unit parameter
        // lives on. The "mbar" write that follows must not reach the deleted component.
        Parameter shortLived(&f.context);
        auto *gone = qobject_cast<ParamGuiData *>(shortLived.createComponent(Parameter::CID_Gui));
        ParamGuiData::linkUnitParameter(gone, &unitParam);
    }
    f.clock += 1;
    unitParam.setValueInternal(QStringLiteral("mbar"), f.clock);
    // Null on either side is accepted and leaves everything as it is.
    ParamGuiData::linkUnitParameter(nullptr, &unitParam);
    ParamGuiData::linkUnitParameter(target, nullptr);
}

void tst_ParamGuiData::toJson_data()
{
    QTest::addColumn<bool>("stable");
    QTest::addColumn<bool>("withColor");
    QTest::addColumn<QStringList>("keys");

    const QStringList common {"clampInput", "clampInputMax", "clampInputMin", "clampToZero",
                              "description", "log", "type", "unit", "visible"};
    // The stable subset leaves out these keys; the full form writes both groups.
    const QStringList full = QStringList(common)
            << "displayDecimals" << "locked" << "notation" << "readOnly" << "readOnlyInAutoMode";
    // QJsonObject::keys() returns its keys in sorted order, so the expected lists have to be
    // sorted to compare equal.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    QTest::newRow("full") << false << false << sorted(full);
    // The colour key appears once a valid colour is set; a component without one writes no key
    // instead of an empty text.
    QTest::newRow("full-color") << false << true << sorted(QStringList(full) << "color");
    QTest::newRow("stable") << true << false << sorted(common);
    QTest::newRow("stable-color") << true << true << sorted(QStringList(common) << "color");
}

void tst_ParamGuiData::toJson()
{
    QFETCH(bool, stable);
    QFETCH(bool, withColor);
    QFETCH(QStringList, keys);

    GuiFixture f;
    ParamGuiData *gui = f.gui();
    if (withColor)
        gui->setColor(QColor::fromRgb(0x12, 0xAB, 0xEF));
    JsonContext context(&f.factories);
    context.setStableSubset(stable);
    // Called on the component itself, so the list of keys holds no "@type". That key comes from
    // the context, as the last check shows.
    const QJsonObject json = gui->toJson(&context).toObject();
    QCOMPARE(json.keys(), keys);
    if (withColor)
        QCOMPARE(json.value("color").toString(), QStringLiteral("#12abef"));
    QCOMPARE(json.value("visible"), QJsonValue(true));
    // The type is stored as its number, and 0 is the default Generic. Renumbering the types would
    // change the meaning of stored data.
    QCOMPARE(json.value("type"), QJsonValue(0));
    QCOMPARE(json.value("clampInputMax"), QJsonValue(100.0));
    // The context adds the type name.
    QCOMPARE(context.toJson(gui).toObject().value("@type").toString(),
             QStringLiteral("zel::ParamGuiData"));
}

// The source is given values that differ from the defaults, so a property missing on the way in
// would show up when the target is written out again.
void tst_ParamGuiData::fromJson()
{
    GuiFixture f;
    ParamGuiData *source = f.gui();
    source->setColor(QColor("#ff8000"));
    source->setLog(true);
    source->setVisible(false);
    source->setDescription("Feed pump");
    source->setLocked(true);
    source->setReadOnly(true);
    source->setReadOnlyInAutoMode(true);
    source->setDisplayDecimals(4);
    source->setNotation(NumberFormatter::SignificantDigits);
    source->setUnit("bar");
    source->setType(DataType::Number);
    source->setClampInputMin(-2);
    source->setClampInputMax(2);
    source->setClampInput(true);
    source->setClampToZero(true);
    JsonContext context(&f.factories);
    const QJsonValue json = source->toJson(&context);

    // A second parameter supplies a target that starts from the defaults.
    Parameter other(&f.context);
    auto *target = qobject_cast<ParamGuiData *>(other.createComponent(Parameter::CID_Gui));
    QSignalSpy units(target, &ParamGuiData::displayUnitChanged);
    target->fromJson(json, &context);
    // Compares the target's own JSON with the input, which covers all stored properties in one
    // check.
    QCOMPARE(target->toJson(&context), json);
    QCOMPARE(units.count(), 2); // unit and type changed

    // Reading the same data again changes nothing.
    QSignalSpy any(target, &ParamGuiData::unitChanged);
    QSignalSpy colors(target, &ParamGuiData::colorChanged);
    target->fromJson(json, &context);
    QCOMPARE(any.count(), 0);
    QCOMPARE(colors.count(), 0);

    // A missing "log" means false; other missing keys leave their property alone.
    target->fromJson(parseObject(R"({"description": "Other"})"), &context);
    // The target had log switched on from the first read, so this false comes from the missing
    // key.
    QVERIFY(!target->log());
    QCOMPARE(target->description(), QStringLiteral("Other"));
    QCOMPARE(target->unit(), QStringLiteral("bar"));
    QCOMPARE(target->color(), QColor("#ff8000"));
    QVERIFY(target->readOnly());
    QCOMPARE(target->displayDecimals(), 4);
}

void tst_ParamGuiData::fromJsonBadInput()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setColor(QColor("#010203"));
    JsonContext context(&f.factories);

    // Five hex digits are not a length that QColor accepts. The message is matched as a whole
    // here, not as a pattern.
    QTest::ignoreMessage(QtWarningMsg, R"(zel::ParamGuiData::fromJson Invalid color "#12345")");
    gui->fromJson(parseObject(R"({"color": "#12345", "log": true})"), &context);
    QCOMPARE(gui->color(), QColor("#010203"));
    // A bad colour does not stop the reading: "log" from the same object is still applied.
    QVERIFY(gui->log());

    QTest::ignoreMessage(QtWarningMsg, R"(zel::ParamGuiData::fromJson Invalid color "not a color")");
    gui->fromJson(parseObject(R"({"color": "not a color"})"), &context);
    QCOMPARE(gui->color(), QColor("#010203"));

    // Named colours are colours too.
    gui->fromJson(parseObject(R"({"color": "red"})"), &context);
    QCOMPARE(gui->color(), QColor(Qt::red));

    // Values of the wrong kind are ignored like missing keys.
    gui->fromJson(parseObject(R"({"color": 5, "visible": "no", "unit": 3, "displayDecimals": 1.5,
                                  "clampInputMin": "1", "clampInput": null})"),
                  &context);
    QCOMPARE(gui->color(), QColor(Qt::red));
    QVERIFY(gui->visible());
    QCOMPARE(gui->unit(), QString());
    // 1.5 is not a whole number, so the setting stays at 2 and is not cut down to 1.
    QCOMPARE(gui->displayDecimals(), 2);
    QCOMPARE(gui->clampInputMin(), 0.0);
    QVERIFY(!gui->clampInput());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown type QJsonValue\\(double, 7\\)"));
    gui->fromJson(parseObject(R"({"type": 7})"), &context);
    // A number that names no type is reported and leaves the current type in place.
    QCOMPARE(gui->type(), DataType::Generic);

    // Not an object: read as an empty object (only "log" goes back to false).
    gui->fromJson(QJsonValue(QStringLiteral("garbage")), &context);
    QVERIFY(!gui->log());
    QCOMPARE(gui->color(), QColor(Qt::red));
}

void tst_ParamGuiData::parameterComponentsJson()
{
    GuiFixture f;
    ParamGuiData *gui = f.gui();
    gui->setUnit("bar");
    f.param.setName("Pressure");
    JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(&f.param).toObject();
    // In a parameter's JSON the components are stored under the name of their id, "CID_Gui", not
    // under its number.
    const QJsonObject cgui = json.value("components").toObject().value("CID_Gui").toObject();
    QCOMPARE(cgui.value("@type").toString(), QStringLiteral("zel::ParamGuiData"));
    QCOMPARE(cgui.value("unit").toString(), QStringLiteral("bar"));

    Parameter copy(&f.context);
    JsonContext reader(&f.factories);
    reader.fromJson(&copy, json);
    // The copy was created without components. Finding one here means that the reader created it
    // from the stored data before filling in the unit.
    auto *copyGui = qobject_cast<ParamGuiData *>(copy.getComponent(Parameter::CID_Gui));
    QVERIFY(copyGui);
    QCOMPARE(copyGui->unit(), QStringLiteral("bar"));
}

// Provides a QCoreApplication without a window system. Its event loop is needed by settle() and
// QTRY_COMPARE, and QColor works as a plain value without a GUI application.
QTEST_GUILESS_MAIN(tst_ParamGuiData)
#include "tst_paramguidata.moc"
