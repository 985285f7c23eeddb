/*
 * Checks how UnitParser reads single configuration lines of three kinds, and that the built-in
 * unit text parses completely. A definition line is resolved to base units at once and stored
 * under its name, so it can use only names defined before it. A display map line reads those
 * definitions to compare two units, and a number format line needs none. Results hold a value or
 * an error, and the error tests fix the exact message. A warning fails the running test, which is
 * how define() reports a bad line.
 */
#include "zel/core/units/unitparser.h"
#include "zel/core/units/unitsdefaults.h"

#include <QRegularExpression>
#include <QTest>

using zel::NumberFormatter;
using zel::UnitDefinitions;
using zel::UnitParser;
using zel::UnitTerm;

namespace {

// Each base unit stands for itself, which is where resolving ends. Starting from an empty set, a
// first line such as "km = 1000 m" would have no known unit to refer to.
UnitDefinitions baseUnits()
{
    UnitDefinitions defs;
    for (const char *base : { "m", "kg", "s", "mol", "K", "A", "cd" })
        defs.insert(QString::fromLatin1(base), UnitTerm::named(QString::fromLatin1(base)));
    return defs;
}

// Drops blank lines and lines that begin with '#'. A '#' after an entry stays in the line, and the
// parser rejects it.
QStringList entryLines(const QString &text)
{
    QStringList entries;
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            entries.append(trimmed);
    }
    return entries;
}

// The base units plus every line of `text`; fails the test on the first bad line.
UnitDefinitions define(const QString &text, UnitDefinitions defs = baseUnits())
{
    // The definitions are a copy passed by value that grows line by line, so each line sees the
    // names before it.
    for (const QString &line : entryLines(text)) {
        UnitParser parser(line);
        const auto result = parser.parseDefinitionLine(defs);
        // QVERIFY cannot be used in a function that returns a value. The warning fails the test
        // through the pattern set in init().
        if (!result.ok())
            qWarning() << line << "Error:" << result.error();
    }
    return defs;
}

} // namespace

class tst_UnitConfig : public QObject
{
    Q_OBJECT

private slots:
    // Set before each test because QTest drops these patterns when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void builtInTextShape();
    void builtInTextResolves_data();
    void builtInTextResolves();
    void definitionLine_data();
    void definitionLine();
    void definitionErrors_data();
    void definitionErrors();
    void redefinitionKeepsEarlierResolutions();
    void displayMapLine_data();
    void displayMapLine();
    void displayMapErrors_data();
    void displayMapErrors();
    void numberFormatLine_data();
    void numberFormatLine();
    void numberFormatErrors_data();
    void numberFormatErrors();
};

void tst_UnitConfig::builtInTextShape()
{
    const QString &text = zel::UnitsDefaults::unitDefinitions();
    // Counts UTF-16 units, so a Greek letter is one, not the two bytes it has in UTF-8. An edit of
    // the built-in text has to update this number, and a new entry also the counts 69 and 76.
    QCOMPARE(text.size(), 1234);
    QVERIFY(text.endsWith(u'\n'));
    QVERIFY(!text.endsWith(QStringLiteral("\n\n")));
    QCOMPARE(entryLines(text).size(), 69);

    // Look-alike letters: Greek mu for mass, length, volume and amount, the micro sign for the
    // second and the siemens.
    for (const char16_t *line : { u"\u03BCg = ", u"\u03BCm = ", u"\u03BCL = ", u"\u03BCl = ",
                                  u"\u03BCmol = ", u"\u00B5s = ", u"\u00B5S = ", u"uS = ",
                                  u"\u03A9 = V / A", u"\u00B0C = K  + 273.15 K\n" })
        QVERIFY2(text.contains(QString::fromUtf16(line)), qPrintable(QString::fromUtf16(line)));
    // The two letters look alike but make different names, so the wrong one would leave a unit
    // that users cannot find by typing the other.
    QVERIFY(!text.contains(QStringLiteral("\u00B5g")));
    QVERIFY(!text.contains(QStringLiteral("\u03BCs")));
    QVERIFY(!text.contains(QStringLiteral("\n\n\n")));

    // Only definitions are built in; the display map and the number formats start empty.
    QVERIFY(zel::UnitsDefaults::displayUnitMap().isEmpty());
    QVERIFY(zel::UnitsDefaults::numberFormat().isEmpty());
}

void tst_UnitConfig::builtInTextResolves_data()
{
    // The expected text leaves out a factor of 1, rounds numbers to six significant digits and
    // sorts the units with capitals first, as in "A-2 kg m2 s-3".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    // The offset is printed without its unit, although the built-in line adds "273.15 K".
    QTest::newRow("°C") << "°C"
                        << "K + 273.15";
    QTest::newRow("DegC") << "DegC"
                          << "K + 273.15";
    // The factor is 5/9. For 32 degrees this gives 17.778 + 255.372 = 273.15 K, the same as 0 °C.
    QTest::newRow("°F") << "°F"
                        << "0.555556 K + 255.372";
    QTest::newRow("DegF") << "DegF"
                          << "0.555556 K + 255.372";
    QTest::newRow("°R") << "°R"
                        << "0.555556 K";
    QTest::newRow("R") << "R"
                       << "0.555556 K";
    QTest::newRow("l") << "l"
                       << "0.001 m3";
    QTest::newRow("L") << "L"
                       << "0.001 m3";
    QTest::newRow("ln") << "ln"
                        << "0.044615 mol";
    QTest::newRow("N") << "N"
                       << "kg m s-2";
    QTest::newRow("kPa") << "kPa"
                         << "1000 kg m-1 s-2";
    QTest::newRow("lbf") << "lbf"
                         << "4.44822 kg m s-2";
    // This is 0.001 / 3600, the cubic metres in a litre over the seconds in an hour.
    QTest::newRow("LMH") << "LMH"
                         << "2.77778e-07 m s-1";
    QTest::newRow("Ω") << "Ω"
                       << "A-2 kg m2 s-3";
    QTest::newRow("S") << "S"
                       << "A2 kg-1 m-2 s3";
    // A unit without dimension leaves just its factor.
    QTest::newRow("%") << "%"
                       << "0.01";
    QTest::newRow("hr") << "hr"
                        << "3600 s";
    // This name and the siemens below need the micro sign, the gram row between them the Greek mu,
    // matching the letters in the built-in text.
    QTest::newRow("µs") << "µs"
                        << "1e-06 s";
    QTest::newRow("μg") << "μg"
                        << "1e-09 kg";
    QTest::newRow("µS") << "µS"
                        << "1e-06 A2 kg-1 m-2 s3";
    QTest::newRow("psi") << "psi"
                         << "6894.76 kg m-1 s-2";
    QTest::newRow("Torr") << "Torr"
                          << "133.322 kg m-1 s-2";
    QTest::newRow("mΩ") << "mΩ"
                        << "0.001 A-2 kg m2 s-3";
}

void tst_UnitConfig::builtInTextResolves()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    // Every line resolves without a warning (failOnWarning), and 76 names result.
    const UnitDefinitions defs = define(zel::UnitsDefaults::unitDefinitions());
    // The 7 base units and 69 entries make 76, so no entry redefines a name.
    QCOMPARE(defs.size(), 76);
    // Checked first because value() returns a default term for a missing name, which would hide
    // the real cause.
    QVERIFY(defs.contains(name));
    QCOMPARE(defs.value(name).toString(), base);
}

void tst_UnitConfig::definitionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    QTest::newRow("scaled") << "kPa = 1000 kg / m / s^2"
                            << "kPa"
                            << "1000 kg m-1 s-2";
    // Operators are applied from left to right and a blank multiplies, so s^2 ends up above the
    // line: (kg / m) * s^2.
    QTest::newRow("no precedence") << "x = kg / m s^2"
                                   << "x"
                                   << "kg m-1 s2";
    QTest::newRow("no blanks") << "km=1000 m"
                               << "km"
                               << "1000 m";
    QTest::newRow("alias") << "metre = m"
                           << "metre"
                           << "m";
    // The name may be empty; the term is then stored under the empty key.
    QTest::newRow("empty name") << "= 5 s"
                                << ""
                                << "5 s";
    QTest::newRow("offset") << "°C = K + 273.15 K"
                            << "°C"
                            << "K + 273.15";
    // Reading ends at a token that cannot continue the expression, and a definition does not look
    // at what follows a ")" or ":".
    QTest::newRow("rest after close ignored") << "x = 2 m ) junk"
                                              << "x"
                                              << "2 m";
    QTest::newRow("rest after colon ignored") << "x = 2 m : junk"
                                              << "x"
                                              << "2 m";
    // Zero is a valid factor and, unlike 1, is printed.
    QTest::newRow("zero factor") << "nothing = 0 m"
                                 << "nothing"
                                 << "0 m";
    // Base units are not reserved. The line replaces the entry for "m" like that of another name.
    QTest::newRow("redefine base unit") << "m = 2 s"
                                        << "m"
                                        << "2 s";
}

void tst_UnitConfig::definitionLine()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, base);
    UnitDefinitions defs = baseUnits();
    UnitParser parser(line);
    const auto result = parser.parseDefinitionLine(defs);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    // A successful line returns the name it defined, while the term itself goes into the
    // definitions passed in.
    QCOMPARE(result.value(), name);
    QCOMPARE(defs.value(name).toString(), base);
}

void tst_UnitConfig::definitionErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");

    // The end of the line is reported as a NUL character. It is appended as a QChar because a
    // plain string literal would be cut off there.
    QTest::newRow("name alone") << "kPa" << QStringLiteral("Unexpected token: ") + QChar(u'\0');
    QTest::newRow("colon for equals") << "kPa : 5"
                                      << "Unexpected token: :";
    // After the name "k" an equals sign is due. The message shows only the first character of what
    // came instead.
    QTest::newRow("two names") << "k Pa = 5"
                               << "Unexpected token: P";
    QTest::newRow("forward reference") << "x = y"
                                       << "Unknown unit: y";
    QTest::newRow("comment at end") << "kPa = 5 Pa # five"
                                    << "Unknown token:#";
    // The number ends before the "+", so the text to convert is "1e", which is not a number.
    QTest::newRow("bad number") << "x = 1e+3 m"
                                << "Not a number: 1e";
    QTest::newRow("missing close") << "x = (m"
                                   << "Missing )";
    QTest::newRow("bad exponent") << "x = m^"
                                  << "Not an integer";
    QTest::newRow("empty expression") << "x =" << QStringLiteral("Unknown token:") + QChar(u'\0');
}

void tst_UnitConfig::definitionErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    UnitDefinitions defs = baseUnits();
    // A copy to compare with: a line that fails must not leave a partial or empty entry behind.
    const UnitDefinitions before = defs;
    UnitParser parser(line);
    const auto result = parser.parseDefinitionLine(defs);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
    QCOMPARE(defs, before);
}

void tst_UnitConfig::redefinitionKeepsEarlierResolutions()
{
    UnitDefinitions defs = define(zel::UnitsDefaults::unitDefinitions());
    defs = define(QStringLiteral("h = 1 s\n"), defs);
    QCOMPARE(defs.value(QStringLiteral("h")).toString(), QStringLiteral("s"));
    // Entries hold resolved base units, not the names they were written with, so a new "h" does
    // not reach back into "hr".
    QCOMPARE(defs.value(QStringLiteral("hr")).toString(), QStringLiteral("3600 s"));

    // A forward reference works once the name exists.
    defs = define(QStringLiteral("y = 2 m\nx = y\n"), baseUnits());
    QCOMPARE(defs.value(QStringLiteral("x")).toString(), QStringLiteral("2 m"));
}

void tst_UnitConfig::displayMapLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("displayUnit");

    QTest::newRow("simple") << "kPa : bar"
                            << "kPa"
                            << "bar";
    QTest::newRow("no blanks") << "bar:kPa"
                               << "bar"
                               << "kPa";
    // The two sides are treated differently: the key is rewritten in canonical form, while the
    // display unit keeps its spelling, blanks included.
    QTest::newRow("target as written") << "m/s : km / h"
                                       << "m s-1"
                                       << "km / h";
    // The key equals that of "m/s" above, so both spellings address the same mapping.
    QTest::newRow("key is canonical") << "m s-1 : km/h"
                                      << "m s-1"
                                      << "km/h";
    QTest::newRow("target stops at colon") << "bar : kPa : junk"
                                           << "bar"
                                           << "kPa";
    QTest::newRow("offset units") << "K : °C"
                                  << "K"
                                  << "°C";
    // The key keeps the unit's name and is not reduced to base units, which would give "0.01"
    // here.
    QTest::newRow("unitless") << "% : ppm"
                              << "%"
                              << "ppm";
}

void tst_UnitConfig::displayMapLine()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, displayUnit);
    // Both units are resolved to compare their dimensions, so the full set of definitions is
    // needed.
    const UnitDefinitions defs = define(zel::UnitsDefaults::unitDefinitions());
    UnitParser parser(line);
    const auto result = parser.parseDisplayMapLine(defs);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.value().key, key);
    QCOMPARE(result.value().displayUnit, displayUnit);
}

void tst_UnitConfig::displayMapErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");

    // The missing blank after the colon is part of the expected message.
    QTest::newRow("incompatible") << "kPa : m"
                                  << "Units are not compatible:kPa and m";
    // Unlike a successful result, the message quotes the source in canonical form, "m s-1".
    QTest::newRow("incompatible, parsed texts") << "m/s : km"
                                                << "Units are not compatible:m s-1 and km";
    // The parser's own error is wrapped, so the message names the failing side first and then the
    // cause.
    QTest::newRow("unknown target")
        << "kPa : furlong"
        << "Couldn't convert: furlong to SI base units: Unknown unit: furlong";
    QTest::newRow("unknown source")
        << "2 furlong : m"
        << "Couldn't convert: 2 furlong to SI base units: Unknown unit: furlong";
    QTest::newRow("sum stops elsewhere") << "kPa ) bar"
                                         << "Unexpected token: )";
    // The unit expression runs on after "kPa" and tries the equals sign as a factor, so the
    // complaint is about a number, not a missing colon.
    QTest::newRow("equals reads as a number") << "kPa = bar"
                                              << "Not a number: =";
    QTest::newRow("end of line") << "kPa" << QStringLiteral("Unexpected token: ") + QChar(u'\0');
    QTest::newRow("bad target") << "kPa : bar^"
                                << "Not an integer";
    // The message ends in a colon and the unknown token is itself a colon, hence two in a row.
    QTest::newRow("empty source") << ": bar"
                                  << "Unknown token::";
}

void tst_UnitConfig::displayMapErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    const UnitDefinitions defs = define(zel::UnitsDefaults::unitDefinitions());
    UnitParser parser(line);
    const auto result = parser.parseDisplayMapLine(defs);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
}

void tst_UnitConfig::numberFormatLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("precision");
    QTest::addColumn<NumberFormatter::Notation>("notation");

    QTest::newRow("precision") << "kPa: 1"
                               << "kPa" << 1 << NumberFormatter::Fixed;
    QTest::newRow("precision and letter") << "°C : 2F"
                                          << "°C" << 2 << NumberFormatter::Fixed;
    QTest::newRow("scientific") << "mbar: 3E"
                                << "mbar" << 3 << NumberFormatter::Scientific;
    // With nothing after the colon the defaults apply: precision 2 and fixed notation.
    QTest::newRow("nothing") << "kPa:"
                             << "kPa" << 2 << NumberFormatter::Fixed;
    // The letter alone changes the notation and leaves the precision at 2.
    QTest::newRow("letter only") << "kPa: E"
                                 << "kPa" << 2 << NumberFormatter::Scientific;
    QTest::newRow("zero pad") << "kPa: 0Z"
                              << "kPa" << 0 << NumberFormatter::ZeroPad;
    QTest::newRow("adaptive") << "kPa: 4G"
                              << "kPa" << 4 << NumberFormatter::Adaptive;
    QTest::newRow("significant") << "kPa: 4 R"
                                 << "kPa" << 4 << NumberFormatter::SignificantDigits;
    // Only the "F" is read as the notation; the rest of the word is skipped.
    QTest::newRow("rest ignored") << "kPa: 3 Fixed"
                                  << "kPa" << 3 << NumberFormatter::Fixed;
    // Notation letters are capitals. A small "e" is skipped like other trailing text, so the
    // format stays fixed.
    QTest::newRow("lower case letter is not one") << "kPa: 3e"
                                                  << "kPa" << 3 << NumberFormatter::Fixed;
    // This parser gets no definitions, so it cannot tell whether a unit exists.
    QTest::newRow("unknown unit accepted") << "furlong: 1"
                                           << "furlong" << 1 << NumberFormatter::Fixed;
    QTest::newRow("canonical key") << "m/s: 1"
                                   << "m s-1" << 1 << NumberFormatter::Fixed;
    // A superscript digit counts as its plain digit, here 3.
    QTest::newRow("superscript precision") << "kPa: ³"
                                           << "kPa" << 3 << NumberFormatter::Fixed;
    // The upper bound is included: 99 passes, while 100 is rejected in the error rows.
    QTest::newRow("largest precision") << "kPa: 99"
                                       << "kPa" << 99 << NumberFormatter::Fixed;
}

void tst_UnitConfig::numberFormatLine()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(int, precision);
    QFETCH(NumberFormatter::Notation, notation);
    UnitParser parser(line);
    const auto result = parser.parseNumberFormatLine();
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.value().key, key);
    QCOMPARE(result.value().precision, precision);
    QCOMPARE(result.value().notation, notation);
}

void tst_UnitConfig::numberFormatErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");

    // The 1 is read as a factor of the unit, so the colon is missed only at the end of the line,
    // reported as NUL.
    QTest::newRow("no colon") << "kPa 1" << QStringLiteral("Unexpected token: ") + QChar(u'\0');
    QTest::newRow("sum stops elsewhere") << "kPa) : 1"
                                         << "Unexpected token: )";
    QTest::newRow("bad unit") << "kPa^ : 1"
                              << "Not an integer";
    QTest::newRow("equals reads as a number") << "kPa = 1"
                                              << "Not a number: =";
    QTest::newRow("precision past the bound") << "kPa: 100"
                                              << "Precision out of range";
    // The number still fits a 32-bit int but is far past the bound of 99, so it gets the same
    // message as 100, whatever letter follows.
    QTest::newRow("huge precision") << "m: 2000000000F"
                                    << "Precision out of range";
}

void tst_UnitConfig::numberFormatErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    UnitParser parser(line);
    const auto result = parser.parseNumberFormatLine();
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
}

QTEST_GUILESS_MAIN(tst_UnitConfig)
#include "tst_unitconfig.moc"
