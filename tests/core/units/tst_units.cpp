/*
 * Exercises Units from its setters to its queries: the definitions, the two display maps and the
 * number formats go in as text, and conversions, base units, display units and formats come out. A
 * setter only stores its text and signals; the next query parses the texts into tables, so faulty
 * lines warn at that point. Expected warnings must therefore be announced before the first query
 * that can cause them, since init() turns other warnings into failures. Results per unit text are
 * cached until a text changes or the cache reaches its limit, and several tests count warnings to
 * observe this.
 */
#include "zel/core/units/units.h"
#include "zel/core/units/unitsdefaults.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// The registration function of the zel.core QML module, declared here because qmlSingleton()
// passes its address to importModule. It must stay in the global namespace to match the definition
// that is linked in.
void qml_register_types_zel_core();

using zel::NumberFormatter;
using zel::Units;

namespace {

// Records the order in which the five signals arrive.
class SignalLog : public QObject
{
public:
    // record(name) builds one slot per signal that appends the given name. The names are string
    // literals, so keeping the bare pointer is fine. With this object as the connection context,
    // the connections end when the log is destroyed, which in these tests happens before the Units
    // object goes.
    explicit SignalLog(Units *units)
    {
        const auto record = [this](const char *name) {
            return [this, name] { names.append(QString::fromLatin1(name)); };
        };
        connect(units, &Units::unitDefinitionsChanged, this, record("unitDefinitions"));
        connect(units, &Units::displayUnitMapChanged, this, record("displayUnitMap"));
        connect(units, &Units::systemDisplayMapChanged, this, record("systemDisplayMap"));
        connect(units, &Units::numberFormatChanged, this, record("numberFormat"));
        connect(units, &Units::mapInvalidated, this, record("invalidated"));
    }
    QStringList names;
};

// Builds the text a failed parse logs, with unit and message in quotes. The result points into a
// static buffer that the next call overwrites, so pass it straight to ignoreMessage and do not
// keep it.
const char *parseWarning(const char *text, const char *message)
{
    static QByteArray buffer;
    buffer = QByteArray("zel::UnitsPrivate::parseUnit \"") + text + "\" \"" + message + '"';
    return buffer.constData();
}

// Same lifetime rule as parseWarning(), but with a buffer of its own, so the two helpers do not
// disturb each other. This is the message for a text that parses but contains a name that cannot
// be resolved.
const char *baseWarning(const char *text)
{
    static QByteArray buffer;
    buffer = QByteArray("zel::UnitsPrivate::baseUnit Couldn't convert to SI base units: \"") + text
        + '"';
    return buffer.constData();
}

} // namespace

class tst_Units : public QObject
{
    Q_OBJECT

private slots:
    // Makes silence part of each test: a case without ignoreMessage also checks that nothing was
    // warned about.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void defaults();
    void convert_data();
    void convert();
    void convertEqualTextsWithoutParsing();
    void factor();
    void base_data();
    void base();
    void parseWarningOnEveryUse();
    void baseWarningOncePerRebuild();
    void cachesAreCapped();
    void zeroFactor();
    void emptyDefinitions_data();
    void emptyDefinitions();
    void redefinition();
    void badLinesAreSkipped();
    void displayUnit();
    void numberFormatFor();
    void settersSignalAndStayLazy();
    void clearKeepsSystemDisplayMap();
    void json();
    void dump();
    void qmlSingleton();
};

void tst_Units::defaults()
{
    Units units(nullptr);
    QCOMPARE(units.unitDefinitions(), zel::UnitsDefaults::unitDefinitions());
    QCOMPARE(units.displayUnitMap(), QString());
    QCOMPARE(units.systemDisplayMap(), QString());
    QCOMPARE(units.numberFormat(), QString());
    // The cast goes through the meta-object system, so the interface has to be declared to it and
    // not just inherited.
    QVERIFY(qobject_cast<zel::JsonSerializable *>(&units));
    QCOMPARE(zel::JsonTypeMapper::instance()->typeName(&Units::staticMetaObject),
             QStringLiteral("zel::Units"));
}

void tst_Units::convert_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("expected");

    // 1 bar is 100000 Pa, and dividing by the pascals in one psi gives about 14.5038.
    QTest::newRow("bar to psi") << 1.0 << "bar"
                                << "psi" << 100000 / 6894.757293168;
    // Both offsets take part: 25 °C is 298.15 K, which is 25 * 1.8 + 32 = 77 °F.
    QTest::newRow("°C to °F") << 25.0 << "°C"
                              << "°F" << 77.0;
    QTest::newRow("°F to °C") << 77.0 << "°F"
                              << "°C" << 25.0;
    QTest::newRow("°C to K") << 0.0 << "°C"
                             << "K" << 273.15;
    QTest::newRow("DegF to DegC") << 32.0 << "DegF"
                                  << "DegC" << 0.0;
    QTest::newRow("kPa to bar") << 100.0 << "kPa"
                                << "bar" << 1.0;
    QTest::newRow("compound") << 36.0 << "km/h"
                              << "m/s" << 10.0;
    QTest::newRow("written differently") << 2.0 << "m/s"
                                         << "m s^-1" << 2.0;
    // convert() does not compare dimensions: 5 * 1000 / 1 gives 5000, without a warning. Display
    // map lines are stricter and reject incompatible units.
    QTest::newRow("incompatible gives factor ratio") << 5.0 << "km"
                                                     << "s" << 5000.0;
    QTest::newRow("m to s") << 1.0 << "m"
                            << "s" << 1.0;
    // An unresolvable name becomes the plain number 1, so the value passes through unchanged; this
    // does warn.
    QTest::newRow("unknown name counts as 1") << 3.0 << "m"
                                              << "furlong" << 3.0;
    QTest::newRow("l to ml") << 1.5 << "l"
                             << "ml" << 1500.0;
    // The empty text is the number 1, so converting to it gives the bare ratio, 50 * 0.01.
    QTest::newRow("percent") << 50.0 << "%"
                             << "" << 0.5;
}

void tst_Units::convert()
{
    QFETCH(double, value);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, expected);
    Units units(nullptr);
    // Announced just for the row that needs it, because an expected message that does not arrive
    // fails the test as well.
    if (from == u"furlong" || to == u"furlong")
        QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    const double result = units.convert(value, from, to);
    // QCOMPARE on doubles allows a relative error, which is no help around 0. Converting 32 °F
    // goes through kelvin and may leave a tiny remainder, so the absolute size is checked.
    if (expected == 0.0)
        QVERIFY2(std::abs(result) < 1e-12, qPrintable(QString::number(result)));
    else
        QCOMPARE(result, expected);
}

void tst_Units::convertEqualTextsWithoutParsing()
{
    Units units(nullptr);
    // Neither parsed nor resolved, so no warning at all.
    QCOMPARE(units.convert(5, QStringLiteral("foo"), QStringLiteral("foo")), 5.0);
    QCOMPARE(units.convert(5, QStringLiteral("m*"), QStringLiteral("m*")), 5.0);
    // With two different texts the shortcut does not apply: furlong is resolved, fails, warns and
    // counts as 1.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    QCOMPARE(units.convert(5, QStringLiteral("furlong"), QStringLiteral("m")), 5.0);
}

void tst_Units::factor()
{
    Units units(nullptr);
    // The pair is applied as value * scale + offset, so 25 °C gives 25 * 1.8 + 32 = 77 °F.
    const auto [scale, offset] = units.factor(QStringLiteral("°C"), QStringLiteral("°F"));
    QCOMPARE(scale, 1.8);
    QCOMPARE(offset, 32.0);
    // No shortcut for equal texts, and the pair converts exactly like convert().
    QCOMPARE(units.factor(QStringLiteral("kPa"), QStringLiteral("kPa")), std::make_pair(1.0, 0.0));
    const auto [s, o] = units.factor(QStringLiteral("bar"), QStringLiteral("psi"));
    QCOMPARE(s * 2.5 + o, units.convert(2.5, QStringLiteral("bar"), QStringLiteral("psi")));
}

void tst_Units::base_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("base");

    QTest::newRow("kPa") << "kPa"
                         << "1000 kg m-1 s-2";
    QTest::newRow("°C") << "°C"
                        << "K + 273.15";
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("blanks") << "   "
                            << "1";
    // The same fallback to 1 as in convert(), which makes an unknown name look like an empty unit
    // in the result.
    QTest::newRow("furlong") << "furlong"
                             << "1";
    // Read from left to right as (kJ / kg) * K. The kg inside kJ cancels against the divisor,
    // which leaves 1000 K m2 s-2.
    QTest::newRow("compound") << "kJ / kg K"
                              << "1000 K m2 s-2";
}

void tst_Units::base()
{
    QFETCH(QString, unit);
    QFETCH(QString, base);
    Units units(nullptr);
    if (unit == u"furlong")
        QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    QCOMPARE(units.base(unit), base);
}

void tst_Units::parseWarningOnEveryUse()
{
    Units units(nullptr);
    const char *message = "Unknown token:#";
    // Four announcements for the four queries below, as each ignoreMessage takes up one message.
    // Unlike an unresolvable name, a text that fails to parse warns again on each use.
    QTest::ignoreMessage(QtWarningMsg, parseWarning("kPa # x", message));
    QTest::ignoreMessage(QtWarningMsg, parseWarning("kPa # x", message));
    QTest::ignoreMessage(QtWarningMsg, parseWarning("kPa # x", message));
    QTest::ignoreMessage(QtWarningMsg, parseWarning("kPa # x", message));
    // A unit that does not parse is the plain number 1, in every query.
    QCOMPARE(units.convert(7, QStringLiteral("kPa # x"), QString()), 7.0);
    QCOMPARE(units.convert(7, QStringLiteral("kPa # x"), QString()), 7.0);
    QCOMPARE(units.base(QStringLiteral("kPa # x")), QStringLiteral("1"));
    // With no display entry the unit is returned as it was passed in, even though it cannot be
    // parsed.
    QCOMPARE(units.displayUnit(QStringLiteral("kPa # x")), QStringLiteral("kPa # x"));
}

void tst_Units::baseWarningOncePerRebuild()
{
    Units units(nullptr);
    // One announcement covers three uses: after the first, the name is cached as the number 1 and
    // stays quiet, whichever side of the conversion or query it is on.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    QCOMPARE(units.convert(2, QStringLiteral("furlong"), QStringLiteral("m")), 2.0);
    QCOMPARE(units.convert(2, QStringLiteral("m"), QStringLiteral("furlong")), 2.0);
    QCOMPARE(units.base(QStringLiteral("furlong")), QStringLiteral("1"));

    // Defining it rebuilds the tables; the name converts from then on.
    units.setUnitDefinitions(units.unitDefinitions() + QStringLiteral("furlong = 201.168 m\n"));
    // The cached fallback must not survive the change of definitions: 2 * 201.168 = 402.336, where
    // a stale entry would still give 2.
    QCOMPARE(units.convert(2, QStringLiteral("furlong"), QStringLiteral("m")), 402.336);

    // Another rebuild warns again for a name still missing.
    units.setNumberFormat(QStringLiteral("m: 1"));
    // The number format has nothing to do with resolving chain, but setting it invalidates the
    // tables all the same. Two uses then share one warning.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("chain"));
    units.base(QStringLiteral("chain"));
    units.base(QStringLiteral("chain"));
}

void tst_Units::cachesAreCapped()
{
    Units units(nullptr);
    // An unresolvable name is cached as the identity, so it warns only on its first use.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    QCOMPARE(units.convert(2, QStringLiteral("furlong"), QStringLiteral("m")), 2.0);
    // No second announcement was made, so a repeated warning would fail here. This puts furlong
    // into the cache ahead of the CacheLimit new texts below, which guarantees that the limit is
    // passed.
    QCOMPARE(units.convert(2, QStringLiteral("furlong"), QStringLiteral("m")), 2.0);

    // As many new texts as a cache holds, as a script converting endless distinct texts
    // would pass them: the cache starts afresh rather than keep them all.
    for (qsizetype i = 0; i < Units::CacheLimit; ++i)
        QCOMPARE(units.convert(1, QStringLiteral("%1 m").arg(i + 2), QStringLiteral("m")), i + 2.0);

    // The old entry went with the rest: the name is resolved, and warned about, again.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("furlong"));
    QCOMPARE(units.convert(2, QStringLiteral("furlong"), QStringLiteral("m")), 2.0);
    // Known units convert as before once the cache has been emptied.
    QCOMPARE(units.convert(2, QStringLiteral("km"), QStringLiteral("m")), 2000.0);
}

void tst_Units::zeroFactor()
{
    Units units(nullptr);
    // This replaces the whole built-in text; the base units remain available without being listed.
    units.setUnitDefinitions(QStringLiteral("nothing = 0 m\n"));
    // Plain double arithmetic: no check, no crash.
    QVERIFY(!std::isfinite(units.convert(5, QStringLiteral("m"), QStringLiteral("nothing"))));
    // The other direction multiplies by the factor, 5 * 0 / 1, and so stays finite, while
    // converting to "nothing" divides by 0.
    QCOMPARE(units.convert(5, QStringLiteral("nothing"), QStringLiteral("m")), 0.0);
    // A factor of 0 does not remove the unit names from the base text.
    QCOMPARE(units.base(QStringLiteral("nothing")), QStringLiteral("0 m"));
}

void tst_Units::emptyDefinitions_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    // Tabs and a carriage return before the newline count as blank, so such a line is skipped
    // without a warning.
    QTest::newRow("blank lines") << "   \n\t\n \r\n";
    QTest::newRow("comments only") << "# nothing\n  # here\n";
}

void tst_Units::emptyDefinitions()
{
    QFETCH(QString, text);
    Units units(nullptr);
    units.setUnitDefinitions(text);
    // Only the seven base units remain.
    QCOMPARE(units.convert(2, QStringLiteral("kg m"), QStringLiteral("m kg")), 2.0);
    // The names come out sorted by code point, capitals first, whatever order they were written
    // in.
    QCOMPARE(units.base(QStringLiteral("A cd mol K")), QStringLiteral("A K cd mol"));
    QTest::ignoreMessage(QtWarningMsg, baseWarning("kPa"));
    QCOMPARE(units.base(QStringLiteral("kPa")), QStringLiteral("1"));
}

void tst_Units::redefinition()
{
    Units units(nullptr);
    units.setUnitDefinitions(units.unitDefinitions() + QStringLiteral("h = 1 s\n"));
    QCOMPARE(units.convert(1, QStringLiteral("h"), QStringLiteral("s")), 1.0);
    // hr was resolved to 3600 s when its own line was read, so the later line for h does not reach
    // it.
    QCOMPARE(units.convert(1, QStringLiteral("hr"), QStringLiteral("s")), 3600.0);

    // A base unit can be redefined too; earlier definitions keep the old metre.
    units.setUnitDefinitions(QStringLiteral("km = 1000 m\nm = 2 s\n"));
    // The right-hand side of a definition is resolved when its line is read. At the first line m
    // was still the base unit, so km keeps 1000 m; the second line then changes m alone.
    QCOMPARE(units.base(QStringLiteral("m")), QStringLiteral("2 s"));
    QCOMPARE(units.base(QStringLiteral("km")), QStringLiteral("1000 m"));
}

void tst_Units::badLinesAreSkipped()
{
    Units units(nullptr);
    // The order of lines matters: the first x = y fails because y is not known yet, while the same
    // line at the end succeeds with 2 m. A # starts a comment only at the beginning of a line,
    // after blanks; behind a unit it is an unknown token and costs the whole line.
    units.setUnitDefinitions(QStringLiteral("x = y\n"
                                            "  kPa = 5 Pa # five  \r\n"
                                            "y = 2 m\n"
                                            "x = y\n"));
    // y : s fails on dimensions and y : furlong on an unknown name. y : x is accepted, since both
    // stand for 2 m.
    units.setDisplayUnitMap(QStringLiteral("y : s\ny : furlong\ny : x\n"));
    // The first line has no colon, so the parser meets 3 where the colon belongs.
    units.setNumberFormat(QStringLiteral("y 3\ny: 4\n"));
    // The trimmed line, "Error:" and the message; the rest of each text still applies.
    QTest::ignoreMessage(QtWarningMsg, R"("x = y" Error: "Unknown unit: y")");
    QTest::ignoreMessage(QtWarningMsg, R"("kPa = 5 Pa # five" Error: "Unknown token:#")");
    QTest::ignoreMessage(QtWarningMsg, R"("y : s" Error: "Units are not compatible:y and s")");
    QTest::ignoreMessage(
        QtWarningMsg,
        R"("y : furlong" Error: "Couldn't convert: furlong to SI base units: Unknown unit: furlong")");
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(R"(^"y 3" Error: "Unexpected token: .*"$)")));
    QCOMPARE(units.base(QStringLiteral("x")), QStringLiteral("2 m"));
    // The failed lines for y leave no trace, and the last one supplies the target.
    QCOMPARE(units.displayUnit(QStringLiteral("y")), QStringLiteral("x"));
    QCOMPARE(units.numberFormatFor(QStringLiteral("y")),
             Units::NumberFormat(4, NumberFormatter::Fixed));
    // The new text never defines Pa, so it is unknown here, although one of the skipped lines
    // mentioned it.
    QTest::ignoreMessage(QtWarningMsg, baseWarning("Pa"));
    QCOMPARE(units.base(QStringLiteral("Pa")), QStringLiteral("1"));
}

void tst_Units::displayUnit()
{
    Units units(nullptr);
    QCOMPARE(units.displayUnit(QStringLiteral("kPa")), QStringLiteral("kPa"));

    units.setDisplayUnitMap(QStringLiteral("bar : kPa\nkPa : Pa\nm/s : km / h\n"));
    // bar maps to kPa, and the separate entry for kPa is not applied on top, or the result would
    // be Pa.
    QCOMPARE(units.displayUnit(QStringLiteral("bar")), QStringLiteral("kPa"));
    QCOMPARE(units.displayUnit(QStringLiteral(" bar ")), QStringLiteral("kPa"));
    // Not followed twice, looked up by canonical text, target as written.
    QCOMPARE(units.displayUnit(QStringLiteral("kPa")), QStringLiteral("Pa"));
    // "m s^-1" and the key "m/s" have the same canonical form. The target keeps its blanks because
    // the text of the map is returned, not a rebuilt one.
    QCOMPARE(units.displayUnit(QStringLiteral("m s^-1")), QStringLiteral("km / h"));
    // Different names are different keys even when they mean the same.
    QCOMPARE(units.displayUnit(QStringLiteral("100000 Pa")), QStringLiteral("100000 Pa"));

    // The system map wins over the project's; a later line over an earlier one.
    units.setSystemDisplayMap(QStringLiteral("bar : mbar\nbar : hPa\n"));
    // Two rules at once: hPa beats mbar as the later line, and the system map beats the project's
    // bar : kPa.
    QCOMPARE(units.displayUnit(QStringLiteral("bar")), QStringLiteral("hPa"));
    // The system map has no entry for kPa, so the project's map still answers.
    QCOMPARE(units.displayUnit(QStringLiteral("kPa")), QStringLiteral("Pa"));

    // Display maps may use names of the project's own definitions.
    units.setUnitDefinitions(units.unitDefinitions() + QStringLiteral("furlong = 201.168 m\n"));
    units.setDisplayUnitMap(QStringLiteral("furlong : km\n"));
    // The map line is checked against the definitions when the tables are built, so furlong must
    // be defined by then to be accepted.
    QCOMPARE(units.displayUnit(QStringLiteral("furlong")), QStringLiteral("km"));
}

void tst_Units::numberFormatFor()
{
    Units units(nullptr);
    // Precision -1 with Fixed is the answer for a unit that has no line.
    QCOMPARE(units.numberFormatFor(QStringLiteral("kPa")),
             Units::NumberFormat(-1, NumberFormatter::Fixed));
    // Each line gives the number of decimals and an optional letter, E for Scientific or Z for
    // ZeroPad; without one it is Fixed. furlong is undefined here, yet no warning comes, so these
    // keys are parsed but not resolved.
    units.setNumberFormat(QStringLiteral("kPa: 1E\nm/s: 2\nkPa: 3E\nfurlong: 0Z\n"));
    QCOMPARE(units.numberFormatFor(QStringLiteral("kPa")),
             Units::NumberFormat(3, NumberFormatter::Scientific));
    // The key is the canonical form of the unit, so the line written as m/s is found through
    // another spelling.
    QCOMPARE(units.numberFormatFor(QStringLiteral("m s-1")),
             Units::NumberFormat(2, NumberFormatter::Fixed));
    QCOMPARE(units.numberFormatFor(QStringLiteral("furlong")),
             Units::NumberFormat(0, NumberFormatter::ZeroPad));
    QCOMPARE(units.numberFormatFor(QStringLiteral("bar")),
             Units::NumberFormat(-1, NumberFormatter::Fixed));
}

void tst_Units::settersSignalAndStayLazy()
{
    Units units(nullptr);
    SignalLog log(&units);

    // Nothing is parsed on set: the bad line warns only at the next query.
    units.setUnitDefinitions(QStringLiteral("bad ="));
    units.setDisplayUnitMap(QStringLiteral("m : km"));
    units.setSystemDisplayMap(QStringLiteral("s : h"));
    units.setNumberFormat(QStringLiteral("m: 1"));
    // Each setter emits mapInvalidated before the signal for its own text.
    QCOMPARE(log.names,
             QStringList({ "invalidated", "unitDefinitions", "invalidated", "displayUnitMap",
                           "invalidated", "systemDisplayMap", "invalidated", "numberFormat" }));

    log.names.clear();
    // Setting an equal text again is ignored altogether: no change signal and no invalidation, so
    // the tables would not be rebuilt for nothing.
    units.setUnitDefinitions(QStringLiteral("bad ="));
    units.setDisplayUnitMap(QStringLiteral("m : km"));
    units.setSystemDisplayMap(QStringLiteral("s : h"));
    units.setNumberFormat(QStringLiteral("m: 1"));
    QVERIFY(log.names.isEmpty());

    // One rebuild for the burst: each bad line warns once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(R"(^"bad =" Error:)")));
    // These two fail as a consequence of the first text: it replaced the built-in definitions, so
    // km and h are unknown.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(R"(^"m : km" Error:)")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(R"(^"s : h" Error:)")));
    // The only map line for m was rejected, so m is displayed as itself. The number format line
    // for m does not depend on km and still applies.
    QCOMPARE(units.displayUnit(QStringLiteral("m")), QStringLiteral("m"));
    QCOMPARE(units.numberFormatFor(QStringLiteral("m")),
             Units::NumberFormat(1, NumberFormatter::Fixed));
}

void tst_Units::clearKeepsSystemDisplayMap()
{
    Units units(nullptr);
    units.setUnitDefinitions(QStringLiteral("x = 2 m"));
    units.setDisplayUnitMap(QStringLiteral("m : km"));
    units.setSystemDisplayMap(QStringLiteral("s : min"));
    units.setNumberFormat(QStringLiteral("m: 1"));

    // Connected after the setters, so the log holds what clear() emits and nothing else.
    SignalLog log(&units);
    units.clear();
    // The order is fixed as display map, definitions, number format, and the system map does not
    // appear.
    QCOMPARE(log.names,
             QStringList({ "invalidated", "displayUnitMap", "invalidated", "unitDefinitions",
                           "invalidated", "numberFormat" }));
    QCOMPARE(units.unitDefinitions(), zel::UnitsDefaults::unitDefinitions());
    QCOMPARE(units.displayUnitMap(), QString());
    QCOMPARE(units.numberFormat(), QString());
    QCOMPARE(units.systemDisplayMap(), QStringLiteral("s : min"));
    // The kept system map also works again after clear(): min is known once the built-in
    // definitions are back, whereas the text "x = 2 m" did not have it.
    QCOMPARE(units.displayUnit(QStringLiteral("s")), QStringLiteral("min"));
    QCOMPARE(units.convert(1, QStringLiteral("bar"), QStringLiteral("kPa")), 100.0);

    log.names.clear();
    units.clear();
    QVERIFY(log.names.isEmpty());
}

void tst_Units::json()
{
    Units source(nullptr);
    source.setUnitDefinitions(QStringLiteral("x = 2 m\n"));
    source.setDisplayUnitMap(QStringLiteral("m : x"));
    source.setSystemDisplayMap(QStringLiteral("s : min"));
    source.setNumberFormat(QStringLiteral("x: 2E"));

    const QJsonObject json = source.toJson(nullptr).toObject();
    // The system map was set above but is not written, so it does not travel with a project.
    // QJsonObject returns its keys sorted.
    QCOMPARE(json.keys(), QStringList({ "displayUnitMap", "numberFormat", "unitDefinitions" }));
    QCOMPARE(json.value(u"unitDefinitions").toString(), QStringLiteral("x = 2 m\n"));

    Units target(nullptr);
    // A map of its own that maps kg to itself, so the check below can tell that loading left it
    // alone.
    target.setSystemDisplayMap(QStringLiteral("kg : kg"));
    SignalLog log(&target);
    target.fromJson(json, nullptr);
    // The same order as in clear(), which means the display map is set before the definitions it
    // relies on.
    QCOMPARE(log.names,
             QStringList({ "invalidated", "displayUnitMap", "invalidated", "unitDefinitions",
                           "invalidated", "numberFormat" }));
    QCOMPARE(target.unitDefinitions(), source.unitDefinitions());
    QCOMPARE(target.displayUnitMap(), source.displayUnitMap());
    QCOMPARE(target.numberFormat(), source.numberFormat());
    QCOMPARE(target.systemDisplayMap(), QStringLiteral("kg : kg"));
    // m : x arrives before x is defined, and it still works because neither text is parsed until
    // this query.
    QCOMPARE(target.displayUnit(QStringLiteral("m")), QStringLiteral("x"));

    // Missing keys, other types and unrelated input keep the current texts.
    log.names.clear();
    target.fromJson(QJsonObject(), nullptr);
    // A number, a null and a key that is not part of the format: none of them may change a text or
    // emit a signal.
    target.fromJson(QJsonObject { { "unitDefinitions", 5 },
                                  { "numberFormat", QJsonValue::Null },
                                  { "systemDisplayMap", "m : km" } },
                    nullptr);
    // Input that is not an object at all is treated like an object without keys.
    target.fromJson(QJsonValue(QStringLiteral("garbage")), nullptr);
    QVERIFY(log.names.isEmpty());
    QCOMPARE(target.unitDefinitions(), QStringLiteral("x = 2 m\n"));

    // An empty text is a text.
    target.fromJson(QJsonObject { { "numberFormat", "" } }, nullptr);
    // The format was "x: 2E" until here, so an empty string replaces a text, while an absent key
    // keeps it.
    QCOMPARE(target.numberFormat(), QString());
}

void tst_Units::dump()
{
    Units units(nullptr);
    units.setUnitDefinitions(QStringLiteral("x = 2 m/s\n"));
    units.setDisplayUnitMap(QStringLiteral("m/s : x\n"));
    units.setNumberFormat(QStringLiteral("x: 3E\n"));
    // ignoreMessage also demands that the message arrives, so these lines check the output. Other
    // lines of the dump may appear freely, because init() objects to warnings and not to info
    // messages.
    QTest::ignoreMessage(QtInfoMsg, "== Unit Definitions ==");
    // Entries are printed in canonical form, so m/s shows up as m s-1.
    QTest::ignoreMessage(QtInfoMsg, "x = 2 m s-1");
    QTest::ignoreMessage(QtInfoMsg, "kg = kg");
    QTest::ignoreMessage(QtInfoMsg, "== Display Unit Map ==");
    QTest::ignoreMessage(QtInfoMsg, "m s-1 : x");
    QTest::ignoreMessage(QtInfoMsg, "== Number Format ==");
    // A pattern is used so that the test does not depend on how the enum value is written between
    // the precision and its name.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^x : 3 .*Scientific$")));
    units.dump();
}

void tst_Units::qmlSingleton()
{
    // QPointer turns null when its object is destroyed. It is declared outside the block so that
    // it can be checked after the engine is gone.
    QPointer<Units> units;
    {
        QQmlEngine engine;
        // Imported, not registered by hand: a hand registration before an import would give
        // the module's singletons a second set of type ids.
        zel::QmlSingletonStack::importModule(&engine, "zel.core", "Units",
                                             &qml_register_types_zel_core);
        // This needs the import above to have happened, because qmlTypeId returns -1 for a type
        // that is not registered yet.
        const int typeId = qmlTypeId("zel.core", 1, 0, "Units");
        QVERIFY(typeId >= 0);
        // Made by the engine (as when QML names it first), yet held by the singleton stack,
        // so the Context's fetch finds the same object and the engine never frees it twice.
        units = engine.singletonInstance<Units *>(typeId);
        QVERIFY(units);
        // C++ ownership keeps the engine from deleting the object itself, which leaves that to the
        // singleton stack.
        QCOMPARE(QJSEngine::objectOwnership(units), QJSEngine::CppOwnership);
        QCOMPARE(zel::QmlSingletonStack::get(&engine)->instance<Units>("zel.core", "Units"),
                 units.data());
        QCOMPARE(units->convert(1, QStringLiteral("bar"), QStringLiteral("kPa")), 100.0);
    }
    // The object must end with its engine: the stack has to release it, since the engine does not
    // own it.
    QVERIFY(!units);
}

QTEST_GUILESS_MAIN(tst_Units)
#include "tst_units.moc"
