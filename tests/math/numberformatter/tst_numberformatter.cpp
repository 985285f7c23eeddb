/*
 * Checks the display texts of numbers, variants and durations. A global table supplies the locale,
 * so each test function runs for every combination of a locale and one of its own rows, and init
 * sets that locale as the default before each run. NumberFormatter::format is tested first by
 * itself, then through Math::format, which picks a text form by the type held in the QVariant. The
 * expected strings are compared exactly and contain no locale-dependent characters.
 */
#include "zel/math/math_utils.h"
#include "zel/math/numberformatter.h"

#include <QDateTime>
#include <QFloat16>
#include <QJSEngine>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <limits>

using zel::NumberFormatter;

// Every test runs once under the C locale and once under a comma-decimal locale: display
// texts must not change with the user's locale.
class tst_NumberFormatter : public QObject
{
    Q_OBJECT

private slots:
    // The table filled here is global: Qt Test repeats the test functions for each of its rows.
    // init runs before each of these runs, cleanupTestCase once at the end.
    void initTestCase_data();
    void init();
    void cleanupTestCase();

    void format_data();
    void format();
    void hugePrecisionIsBounded_data();
    void hugePrecisionIsBounded();
    void notationFromChar_data();
    void notationFromChar();
    void mathFormat_data();
    void mathFormat();
    void mathFormatScriptValues();
    void formatDuration_data();
    void formatDuration();
};

void tst_NumberFormatter::initTestCase_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    // German writes the decimal point as a comma, so a text built with the default locale would
    // differ from the expected one.
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void tst_NumberFormatter::init()
{
    QFETCH_GLOBAL(QLocale, locale);
    QLocale::setDefault(locale);
    // Confirms that a default-constructed QLocale now has the new separator. Without it the second
    // pass could quietly repeat the first.
    QCOMPARE(QLocale().decimalPoint(), locale.decimalPoint());
}

void tst_NumberFormatter::cleanupTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void tst_NumberFormatter::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<NumberFormatter::Notation>("notation");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // NaN gives no text in any notation, in automatic precision as well.
    QTest::newRow("nan-fixed") << nan << 2 << NumberFormatter::Fixed << "";
    QTest::newRow("nan-auto") << nan << -1 << NumberFormatter::Adaptive << "";
    QTest::newRow("nan-zeropad") << nan << 5 << NumberFormatter::ZeroPad << "";
    QTest::newRow("nan-significant") << nan << 3 << NumberFormatter::SignificantDigits << "";

    // A precision of -1 means automatic and sets the notation aside: up to eight significant
    // digits, with no padding.
    QTest::newRow("auto-overrides-zeropad") << 1.5 << -1 << NumberFormatter::ZeroPad << "1.5";
    QTest::newRow("auto-eight-digits")
        << 3.14159265358979 << -1 << NumberFormatter::Fixed << "3.1415927";
    // Nine integer digits do not fit into eight significant ones, so the automatic form turns
    // scientific.
    QTest::newRow("auto-large") << 123456789.0 << -1 << NumberFormatter::Fixed << "1.2345679E+08";

    QTest::newRow("fixed") << 1234.5678 << 2 << NumberFormatter::Fixed << "1234.57";
    // 2.5 is an exact tie in binary. Rounding half to even would give 2.
    QTest::newRow("fixed-half-rounds-away-from-zero") << 2.5 << 0 << NumberFormatter::Fixed << "3";
    QTest::newRow("fixed-negative") << -0.125 << 1 << NumberFormatter::Fixed << "-0.1";
    QTest::newRow("fixed-infinity") << inf << 2 << NumberFormatter::Fixed << "INF";
    QTest::newRow("fixed-minus-infinity") << -inf << 2 << NumberFormatter::Fixed << "-INF";

    QTest::newRow("scientific") << 1234.5678 << 2 << NumberFormatter::Scientific << "1.23E+03";
    QTest::newRow("scientific-small") << 0.000123 << 1 << NumberFormatter::Scientific << "1.2E-04";

    // Three digits stand before the point, which leaves 4 - 3 = 1 decimal.
    QTest::newRow("significant") << 123.456 << 4 << NumberFormatter::SignificantDigits << "123.5";
    // The count of decimals stops at 0 and integer digits are never dropped: five digits are shown
    // although three were asked for.
    QTest::newRow("significant-no-decimals")
        << 12345.6 << 3 << NumberFormatter::SignificantDigits << "12346";
    // Leading zeros after the point are not made up for. The decimals are capped at the precision,
    // 3, so a single significant digit is left.
    QTest::newRow("significant-decimals-capped")
        << 0.00123 << 3 << NumberFormatter::SignificantDigits << "0.001";
    QTest::newRow("significant-zero") << 0.0 << 3 << NumberFormatter::SignificantDigits << "0.000";
    QTest::newRow("significant-precision-0")
        << 1234.5678 << 0 << NumberFormatter::SignificantDigits << "1235";
    QTest::newRow("significant-negative")
        << -9.87654 << 2 << NumberFormatter::SignificantDigits << "-9.9";
    QTest::newRow("significant-infinity")
        << inf << 3 << NumberFormatter::SignificantDigits << "INF";

    // Here the precision is the total width, and a minus sign takes one place of it: -42 gets two
    // zeros, 42 gets three.
    QTest::newRow("zeropad") << 42.0 << 5 << NumberFormatter::ZeroPad << "00042";
    QTest::newRow("zeropad-negative") << -42.0 << 5 << NumberFormatter::ZeroPad << "-0042";
    // The value is rounded to a whole number before it is padded.
    QTest::newRow("zeropad-rounds") << 41.6 << 4 << NumberFormatter::ZeroPad << "0042";
    QTest::newRow("zeropad-wider-not-cut") << 123456.0 << 3 << NumberFormatter::ZeroPad << "123456";
    QTest::newRow("zeropad-precision-0") << 7.2 << 0 << NumberFormatter::ZeroPad << "7";
    QTest::newRow("zeropad-precision-1") << 17.0 << 1 << NumberFormatter::ZeroPad << "17";

    // Adaptive counts significant digits, so six of them leave two decimals here.
    QTest::newRow("adaptive-fixed-form")
        << 1234.5678 << 6 << NumberFormatter::Adaptive << "1234.57";
    // The exponent 6 is not below the precision 3, so the scientific form is used.
    QTest::newRow("adaptive-scientific-form")
        << 1234567.0 << 3 << NumberFormatter::Adaptive << "1.23E+06";
    // An exponent of -4 still gives the fixed form; the next row, at -5, switches to scientific.
    QTest::newRow("adaptive-small") << 0.0001234 << 3 << NumberFormatter::Adaptive << "0.000123";
    QTest::newRow("adaptive-below-1e-4")
        << 0.00001234 << 3 << NumberFormatter::Adaptive << "1.23E-05";
    QTest::newRow("adaptive-trailing-zeros") << 2.5 << 6 << NumberFormatter::Adaptive << "2.5";
    // A value outside the enum is handled like Adaptive and is no error.
    QTest::newRow("unknown-notation-is-adaptive")
        << 1234567.0 << 3 << NumberFormatter::Notation(42) << "1.23E+06";
}

void tst_NumberFormatter::format()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(NumberFormatter::Notation, notation);
    QFETCH(QString, expected);

    QCOMPARE(NumberFormatter::format(value, precision, notation), expected);
}

void tst_NumberFormatter::hugePrecisionIsBounded_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<NumberFormatter::Notation>("notation");
    QTest::addColumn<qsizetype>("size");

    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    // A table file or a script may hand in any integer; every double's digits fit 1074 decimals.
    QTest::newRow("fixed-1074") << 1074 << NumberFormatter::Fixed << qsizetype(2 + 1074);
    // The precision is capped at 1074, so the length is that of the row above: "1." and 1074
    // decimals.
    QTest::newRow("fixed-int-max") << max << NumberFormatter::Fixed << qsizetype(2 + 1074);
    // The four extra characters are the exponent, "E+00".
    QTest::newRow("scientific-int-max") << max << NumberFormatter::Scientific
                                        << qsizetype(2 + 1074 + 4);
    // Adaptive drops trailing zeros, so "1.5" remains however large the precision is.
    QTest::newRow("adaptive-int-max") << max << NumberFormatter::Adaptive << qsizetype(3);
    // One digit stands before the point, which leaves 1074 - 1 decimals.
    QTest::newRow("significant-int-max")
        << max << NumberFormatter::SignificantDigits << qsizetype(2 + 1073);
    QTest::newRow("zeropad-int-max") << max << NumberFormatter::ZeroPad << qsizetype(1074);
    // Of the negative values, -1 asks for the automatic form but this one does not: 8 characters
    // fit "1.500000", six decimals, where the automatic text "1.5" has 3.
    QTest::newRow("fixed-int-min") << min << NumberFormatter::Fixed << qsizetype(8);
}

void tst_NumberFormatter::hugePrecisionIsBounded()
{
    QFETCH(int, precision);
    QFETCH(NumberFormatter::Notation, notation);
    QFETCH(qsizetype, size);
    // The length is enough to prove the cap and spares tables with texts of a thousand characters.
    QCOMPARE(NumberFormatter::format(1.5, precision, notation).size(), size);
}

void tst_NumberFormatter::notationFromChar_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<NumberFormatter::Notation>("expected");

    QTest::newRow("E") << QChar('E') << NumberFormatter::Scientific;
    QTest::newRow("F") << QChar('F') << NumberFormatter::Fixed;
    QTest::newRow("R") << QChar('R') << NumberFormatter::SignificantDigits;
    QTest::newRow("Z") << QChar('Z') << NumberFormatter::ZeroPad;
    QTest::newRow("G") << QChar('G') << NumberFormatter::Adaptive;
    // The letters are case-sensitive; a lower-case one falls back to Adaptive like any unknown
    // character.
    QTest::newRow("lower-e") << QChar('e') << NumberFormatter::Adaptive;
    QTest::newRow("lower-f") << QChar('f') << NumberFormatter::Adaptive;
    QTest::newRow("nul") << QChar() << NumberFormatter::Adaptive;
    // Only the low 8 bits count: U+0145 reads as 'E'.
    QTest::newRow("low-byte-E") << QChar(0x0145) << NumberFormatter::Scientific;
}

void tst_NumberFormatter::notationFromChar()
{
    QFETCH(QChar, c);
    QFETCH(NumberFormatter::Notation, expected);
    QCOMPARE(NumberFormatter::notationFromChar(c), expected);
}

void tst_NumberFormatter::mathFormat_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<NumberFormatter::Notation>("notation");
    QTest::addColumn<QString>("expected");

    const auto fixed = NumberFormatter::Fixed;
    QTest::newRow("invalid") << QVariant() << 2 << fixed << "";
    QTest::newRow("null") << QVariant::fromValue(nullptr) << 2 << fixed << "";
    // A bool gets a word, and precision and notation have no effect on it.
    QTest::newRow("true") << QVariant(true) << 2 << fixed << "ON";
    QTest::newRow("false") << QVariant(false) << 2 << fixed << "OFF";
    QTest::newRow("double") << QVariant(3.14159) << 2 << fixed << "3.14";
    QTest::newRow("double-scientific")
        << QVariant(1234.5678) << 2 << NumberFormatter::Scientific << "1.23E+03";
    QTest::newRow("double-nan") << QVariant(qQNaN()) << 2 << fixed << "";
    // Integers take the same path as doubles and receive decimals too.
    QTest::newRow("int") << QVariant(42) << 2 << fixed << "42.00";
    QTest::newRow("uint") << QVariant(42u) << 0 << fixed << "42";
    QTest::newRow("longlong") << QVariant(qlonglong(-7)) << 1 << fixed << "-7.0";
    QTest::newRow("ulonglong") << QVariant(qulonglong(7)) << 1 << fixed << "7.0";
    QTest::newRow("long") << QVariant::fromValue(long(5)) << 1 << fixed << "5.0";
    QTest::newRow("short") << QVariant::fromValue(short(5)) << 0 << NumberFormatter::ZeroPad << "5";
    QTest::newRow("ushort") << QVariant::fromValue(ushort(5)) << 3 << NumberFormatter::ZeroPad
                            << "005";
    QTest::newRow("ulong") << QVariant::fromValue(ulong(5)) << 1 << fixed << "5.0";
    // 1.25 is exact as a float, so this is a true tie and rounds away from zero.
    QTest::newRow("float") << QVariant(1.25f) << 1 << fixed << "1.3";
    QTest::newRow("float16") << QVariant::fromValue(qfloat16(1.5f)) << 2 << fixed << "1.50";
    // char is not in the numeric set of isNumericVariant, so the character itself is shown and not
    // its code.
    QTest::newRow("char-is-not-a-number") << QVariant::fromValue(char('A')) << 2 << fixed << "A";
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << 2 << fixed << "\"abc\"";
    // A text is only wrapped in quotes, so the result need not be a valid JSON string.
    QTest::newRow("string-quotes-not-escaped")
        << QVariant(QStringLiteral("a\"b")) << 2 << fixed << "\"a\"b\"";
    // Place markers must survive: a text put together with chained QString::arg calls could have
    // them replaced.
    QTest::newRow("string-with-place-marker")
        << QVariant(QStringLiteral("%1 %2")) << 2 << fixed << "\"%1 %2\"";
    QTest::newRow("list") << QVariant(QVariantList { 1, 2 }) << 2 << fixed << "[1,2]";
    QTest::newRow("list-nested") << QVariant(
        QVariantList { QStringLiteral("x"), QVariantList { true } })
                                 << 2 << fixed << "[\"x\",[true]]";
    QTest::newRow("stringlist") << QVariant(
        QStringList { QStringLiteral("a"), QStringLiteral("b") })
                                << 2 << fixed << "[\"a\",\"b\"]";
    QTest::newRow("map") << QVariant(QVariantMap { { QStringLiteral("k"), 1.5 } }) << 2 << fixed
                         << "{\"k\":1.5}";
    QTest::newRow("hash") << QVariant(QVariantHash { { QStringLiteral("k"), QStringLiteral("ü") } })
                          << 2 << fixed << QStringLiteral("{\"k\":\"ü\"}");
    // Precision and notation do not reach into containers: 1.5 stays "1.5" although two fixed
    // decimals were asked for.
    QTest::newRow("list-of-double")
        << QVariant::fromValue(QList<double> { 1.5, 2 }) << 2 << fixed << "[1.5,2]";
    // An enum shows its integer value without decimals, so it is not handled as a number, which
    // would give "4.00".
    QTest::newRow("enum") << QVariant::fromValue(NumberFormatter::ZeroPad) << 2 << fixed << "4";

    // TZ is Europe/Berlin under CTest; the text carries the offset of the instant.
    QTest::newRow("datetime-winter")
        << QVariant(QDateTime(QDate(2024, 1, 15), QTime(12, 30, 0, 250), Qt::LocalTime)) << 2
        << fixed << "2024-01-15T12:30:00.250+01:00";
    // The same zone gives +01:00 in January and +02:00 in July, so the offset has to come from the
    // date shown and not from the current one. Milliseconds are written even when they are zero.
    QTest::newRow("datetime-summer")
        << QVariant(QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::LocalTime)) << 2 << fixed
        << "2024-07-01T08:00:00.000+02:00";
    QTest::newRow("datetime-utc") << QVariant(QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC))
                                  << 2 << fixed << "2024-07-01T08:00:00.000Z";
    // 19800 seconds are 5.5 hours, hence +05:30.
    QTest::newRow("datetime-offset")
        << QVariant(QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::OffsetFromUTC, 19800)) << 2
        << fixed << "2024-07-01T08:00:00.000+05:30";

    // Types without a form of their own use their conversion to text, without quotes; the next row
    // has no such conversion and gives an empty text.
    QTest::newRow("other-url") << QVariant(QUrl(QStringLiteral("file:///tmp/x"))) << 2 << fixed
                               << "file:///tmp/x";
    QTest::newRow("other-without-text") << QVariant(QPointF(1, 2)) << 2 << fixed << "";
}

void tst_NumberFormatter::mathFormat()
{
    QFETCH(QVariant, value);
    QFETCH(int, precision);
    QFETCH(NumberFormatter::Notation, notation);
    QFETCH(QString, expected);

    QCOMPARE(zel::Math::format(value, precision, notation), expected);
    // Rows with these settings are repeated with one argument, which ties the default arguments to
    // precision 2 and Fixed.
    if (precision == 2 && notation == NumberFormatter::Fixed)
        QCOMPARE(zel::Math::format(value), expected);
}

void tst_NumberFormatter::mathFormatScriptValues()
{
    QJSEngine engine;
    // Nested script objects and arrays have to be converted at every depth, not just on the
    // outermost level.
    QCOMPARE(zel::Math::format(QVariant::fromValue(
                 engine.evaluate(QStringLiteral("({a: [1, 'b'], c: {d: true}})")))),
             QStringLiteral("{\"a\":[1,\"b\"],\"c\":{\"d\":true}}"));
    QCOMPARE(zel::Math::format(QVariant::fromValue(engine.evaluate(QStringLiteral("[1, 2.5]")))),
             QStringLiteral("[1,2.5]"));
    // A script value that is neither list nor map has no JSON text.
    QCOMPARE(zel::Math::format(QVariant::fromValue(engine.evaluate(QStringLiteral("42")))),
             QString());
    // A default-constructed QJSValue is undefined and belongs to no engine, yet it must be
    // accepted.
    QCOMPARE(zel::Math::format(QVariant::fromValue(QJSValue())), QString());
}

void tst_NumberFormatter::formatDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("expected");

    const unsigned ms = zel::DurationMilliseconds;
    QTest::newRow("zero") << 0.0 << 0u << "00:00:00";
    QTest::newRow("hms") << 3725.0 << 0u << "01:02:05";
    // Rounding comes before the split into fields: 59.6 becomes 60 seconds and carries into the
    // minutes. The sign is put in front of the whole text.
    QTest::newRow("negative-rounds-up") << -59.6 << 0u << "-00:01:00";
    // 59.9996 s is 59999.6 ms and rounds to 60000. Splitting first would leave 60 in the seconds
    // field.
    QTest::newRow("ms-carry") << 59.9996 << ms << "00:01:00.000";
    QTest::newRow("ms-half") << 1.5 << ms << "00:00:01.500";
    QTest::newRow("ms-negative") << -3725.042 << ms << "-01:02:05.042";
    QTest::newRow("half-second-rounds-away") << 0.5 << 0u << "00:00:01";
    // Hours are not wrapped into days, and the field grows past two digits.
    QTest::newRow("hundred-hours") << 360000.0 << 0u << "100:00:00";
    QTest::newRow("minus-zero-no-sign") << -0.0 << 0u << "00:00:00";
    // The sign comes from the value before rounding: -0.2 is below zero and keeps it, while -0.0
    // in the row above is not below zero.
    QTest::newRow("negative-rounding-to-zero-keeps-sign") << -0.2 << 0u << "-00:00:00";
    // 0x6 does not contain the milliseconds bit, so 1.25 is rounded to whole seconds.
    QTest::newRow("flags-other-bits-ignored") << 1.25 << 0x6u << "00:00:01";
    // Not representable as whole seconds: some text, no failure.
    QTest::newRow("nan") << qQNaN() << 0u << "";
    QTest::newRow("infinity") << qInf() << ms << "";
    // -1e300 is far outside the range of a 64-bit integer, and converting it would be undefined
    // behaviour in C++, so the range has to be checked before any conversion.
    QTest::newRow("huge") << -1e300 << 0u << "";
}

void tst_NumberFormatter::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(unsigned, flags);
    QFETCH(QString, expected);
    QCOMPARE(zel::formatDuration(seconds, flags), expected);
}

// QTEST_GUILESS_MAIN supplies the QCoreApplication that the QJSEngine in mathFormatScriptValues
// needs.
QTEST_GUILESS_MAIN(tst_NumberFormatter)
#include "tst_numberformatter.moc"
