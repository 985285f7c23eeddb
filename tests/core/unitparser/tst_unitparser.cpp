/*
 * Feeds short texts to UnitParser and checks the UnitTerm it builds, the message it fails with or
 * the position where it stops. Parsing needs no vocabulary: a term keeps names as written, with
 * integer exponents, a factor and an offset. The resolve tests then pass terms to resolveToBase
 * together with a small table, and that is the step where a name has to be known. Exponents are
 * checked against the int range in both steps.
 */
#include "../unittermsupport.h"

#include "zel/core/units/unitparser.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

using utest::term;
using zel::resolveToBase;
using zel::UnitDefinitions;
using zel::UnitParser;
using zel::UnitTerm;

namespace {

// A small vocabulary, in the form the registry keeps it: every entry already resolved.
UnitDefinitions definitions()
{
    UnitDefinitions defs;
    // Base units stand for themselves, so resolving a term ends at these names.
    for (const char *base : { "m", "kg", "s", "mol", "K", "A", "cd" })
        defs.insert(QString::fromLatin1(base), UnitTerm::named(QString::fromLatin1(base)));
    defs.insert(QStringLiteral("kPa"), term({ { "kg", 1 }, { "m", -1 }, { "s", -2 } }, 1000));
    // The last argument is the offset added after the factor: 25 °C is 1 * 25 + 273.15 = 298.15 K.
    defs.insert(QStringLiteral("°C"), term({ { "K", 1 } }, 1.0, 273.15));
    defs.insert(QStringLiteral("l"), term({ { "m", 3 } }, 0.001));
    defs.insert(QStringLiteral("h"), term({ { "s", 1 } }, 3600));
    defs.insert(QStringLiteral("km"), term({ { "m", 1 } }, 1000));
    return defs;
}

// Wraps the text in the given number of parenthesis pairs: nested(2, "m") is "((m))".
QString nested(int depth, const QString &inner)
{
    return QString(depth, u'(') + inner + QString(depth, u')');
}

} // namespace

class tst_UnitParser : public QObject
{
    Q_OBJECT

private slots:
    // A parse that warns fails its test unless the message was announced with ignoreMessage first.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void expression_data();
    void expression();
    void errors_data();
    void errors();
    void stopsAtCloseOrColon_data();
    void stopsAtCloseOrColon();
    void sumWarnsAboutDifferentUnits();
    void characterClasses();
    void integer_data();
    void integer();
    void parseEndsAtNestingBound();
    void resolve_data();
    void resolve();
    void resolveExponentOutOfRange();
    void resolveUnknownUnit();
};

void tst_UnitParser::expression_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<UnitTerm>("expected");

    const UnitTerm speed = term({ { "m", 1 }, { "s", -1 } });
    // Nothing to read is not an error; it is the plain number 1.
    QTest::newRow("empty") << "" << UnitTerm::identity();
    QTest::newRow("blanks") << "   " << UnitTerm::identity();
    QTest::newRow("name") << "kPa" << term({ { "kPa", 1 } });
    QTest::newRow("m/s") << "m/s" << speed;
    QTest::newRow("m s^-1") << "m s^-1" << speed;
    QTest::newRow("m s-1") << "m s-1" << speed;
    QTest::newRow("m*s superscript") << "m*s⁻¹" << speed;
    QTest::newRow("padded") << "  m /s  " << speed;
    // In "m s-1" the minus touches the name and starts its exponent. Here the blank has already
    // ended the name's exponent, so -1 is read as a number and multiplies the factor.
    QTest::newRow("blank before minus is a number") << "m -1" << term({ { "m", 1 } }, -1);
    QTest::newRow("bare exponent") << "m2" << term({ { "m", 2 } });
    QTest::newRow("superscript exponent") << "m²" << term({ { "m", 2 } });
    QTest::newRow("caret exponent") << "m^2" << term({ { "m", 2 } });
    QTest::newRow("caret with blank") << "m^ 2" << term({ { "m", 2 } });
    // Adjacent superscript digits form one decimal number, 2 * 10 + 3 = 23, not a power of a
    // power.
    QTest::newRow("two superscript digits") << "m²³" << term({ { "m", 23 } });
    QTest::newRow("caret superscript minus") << "m^⁻¹" << term({ { "m", -1 } });
    // The bare 2 is taken first, then the caret raises the result, so the exponents multiply: 2 *
    // 3 = 6.
    QTest::newRow("further exponents need caret") << "m2^3" << term({ { "m", 6 } });
    QTest::newRow("blank ends bare exponent") << "m 2" << term({ { "m", 1 } }, 2);
    QTest::newRow("parenthesised power") << "(m/s)^2" << term({ { "m", 2 }, { "s", -2 } });
    QTest::newRow("parenthesis takes no bare exponent")
        << "(m/s)2" << term({ { "m", 1 }, { "s", -1 } }, 2);
    QTest::newRow("number takes caret exponent") << "10^3 m" << term({ { "m", 1 } }, 1000);
    // Factors are applied strictly from left to right: J is divided by kg and the result is
    // multiplied by K, so K ends with exponent +1 and not below the fraction line.
    QTest::newRow("no precedence") << "J / kg K" << term({ { "J", 1 }, { "kg", -1 }, { "K", 1 } });
    QTest::newRow("left to right")
        << "L / m^2 / h" << term({ { "L", 1 }, { "m", -2 }, { "h", -1 } });
    QTest::newRow("fraction") << "1/100" << UnitTerm::number(0.01);
    QTest::newRow("exponent notation") << "1e-3" << UnitTerm::number(1e-3);
    QTest::newRow("leading point") << ".5 m" << term({ { "m", 1 } }, 0.5);
    QTest::newRow("negative") << "-2" << UnitTerm::number(-2);
    QTest::newRow("sum of numbers") << "2 + 3" << UnitTerm::number(5);
    // The right-hand side of a sum ends up in the offset, while the names come from the left-hand
    // side.
    QTest::newRow("celsius") << "K  + 273.15 K" << term({ { "K", 1 } }, 1, 273.15);
    QTest::newRow("celsius with number") << "K + 273.15" << term({ { "K", 1 } }, 1, 273.15);
    // A name whose exponent reaches 0 (here 1 - 1 for s) is dropped from the term, otherwise it
    // would not compare equal to a plain m.
    QTest::newRow("cancelled names go") << "m s / s" << term({ { "m", 1 } });
    QTest::newRow("case sensitive") << "S s" << term({ { "S", 1 }, { "s", 1 } });
    // U+00B5 and U+03BC look alike but are different code points, and the parser does not fold
    // them into one name.
    QTest::newRow("micro sign and mu differ") << "µs μs" << term({ { "µs", 1 }, { "μs", 1 } });
    QTest::newRow("percent and degree")
        << "% °C ‰ ‱" << term({ { "%", 1 }, { "°C", 1 }, { "‰", 1 }, { "‱", 1 } });
    QTest::newRow("tab and newline are space") << "\tm\n/ s" << term({ { "m", 1 }, { "s", -1 } });
    QTest::newRow("nested parentheses") << "((m) / (s^2))" << term({ { "m", 1 }, { "s", -2 } });
    QTest::newRow("nested as deep as allowed")
        << nested(zel::MaxNestingDepth, QStringLiteral("m/s")) << term({ { "m", 1 }, { "s", -1 } });
    // Each of the 300 groups closes before the next opens, so the depth never passes the bound
    // although far more parentheses are read in total. The exponent is 300 + 1.
    QTest::newRow("nesting counts open parentheses only")
        << QStringLiteral("(m) ").repeated(300) + nested(zel::MaxNestingDepth, QStringLiteral("m"))
        << term({ { "m", 301 } });
    QTest::newRow("largest exponent") << "m^2147483647" << term({ { "m", 2147483647 } });
    // The lowest int is written as a subtraction because 2147483648 itself does not fit an int
    // literal.
    QTest::newRow("smallest exponent") << "m⁻²¹⁴⁷⁴⁸³⁶⁴⁸" << term({ { "m", -2147483647 - 1 } });
    // The order matters: 2147483647 - 1 + 1 stays in range at each step, while multiplying by m
    // first would fail, as the "product" row of the error cases does.
    QTest::newRow("exponents back in range")
        << "m^2147483647 m^-1 m" << term({ { "m", 2147483647 } });
}

void tst_UnitParser::expression()
{
    QFETCH(QString, text);
    QFETCH(UnitTerm, expected);
    UnitParser parser(text);
    const auto result = parser.parseExpression();
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.value(), expected);
}

void tst_UnitParser::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // At the end of the text current() yields a NUL character, and the message includes it. It is
    // appended as a QChar so that it becomes part of the compared string.
    const QString end = QStringLiteral("Unknown token:") + QChar(u'\0');
    QTest::newRow("trailing star") << "m*" << end;
    QTest::newRow("trailing slash") << "m/" << end;
    QTest::newRow("trailing caret") << "m^"
                                    << "Not an integer";
    // A minus directly after a name commits the parser to an exponent, so it does not fall back to
    // anything else when no digit follows.
    QTest::newRow("minus without digits") << "m-s"
                                          << "Not an integer";
    QTest::newRow("caret letter") << "m^x"
                                  << "Not an integer";
    QTest::newRow("leading plus") << "+5"
                                  << "Unknown token:+";
    QTest::newRow("hash") << "kPa # five"
                          << "Unknown token:#";
    QTest::newRow("underscore") << "m_s"
                                << "Unknown token:_";
    QTest::newRow("middle dot") << "N·m"
                                << "Unknown token:·";
    QTest::newRow("missing close") << "(m/s"
                                   << "Missing )";
    QTest::newRow("colon inside parentheses") << "(m:s)"
                                              << "Missing )";
    QTest::newRow("equals starts a number") << "=5"
                                            << "Not a number: =5";
    // The number scan accepts a minus after the e, as in 1e-3, but stops at a plus. What is left
    // to convert is "1e".
    QTest::newRow("plus in exponent") << "1e+5"
                                      << "Not a number: 1e";
    QTest::newRow("unit after e") << "5eV"
                                  << "Not a number: 5e";
    QTest::newRow("lone minus") << "- m"
                                << "Not a number: -";
    QTest::newRow("two points") << "1.2.3"
                                << "Not a number: 1.2.3";
    QTest::newRow("empty after plus") << "m +" << end;
    // The bad exponent is reached before the unclosed parenthesis, and parsing ends there.
    QTest::newRow("first error wins") << "m^x / (s"
                                      << "Not an integer";
    QTest::newRow("nested one too deep")
        << nested(zel::MaxNestingDepth + 1, QStringLiteral("m")) << "Too deeply nested";
    QTest::newRow("exponent past int") << "m^2147483648"
                                       << "Integer out of range";
    QTest::newRow("exponent below int") << "m^-2147483649"
                                        << "Integer out of range";
    QTest::newRow("long exponent") << "m^99999999999999999999999"
                                   << "Integer out of range";
    QTest::newRow("bare superscript exponent past int") << "m²¹⁴⁷⁴⁸³⁶⁴⁸"
                                                        << "Integer out of range";
    // Both integers fit an int, but their product 9999800001 does not, so the message speaks of
    // the exponent and not of the integer.
    QTest::newRow("power of powers") << "m^99999^99999"
                                     << "Exponent out of range";
    // 65536 * 65536 is 4294967296, twice what would already be one too many.
    QTest::newRow("parenthesised power") << "(m^65536)^65536"
                                         << "Exponent out of range";
    QTest::newRow("product") << "m^2147483647 m"
                             << "Exponent out of range";
    QTest::newRow("product below int") << "m^-2147483648 m^-1"
                                       << "Exponent out of range";
    // Dividing subtracts the exponents: 1 - (-2147483648) is 2147483649. Negating the lowest int
    // on its own would overflow too, so this row covers that edge.
    QTest::newRow("quotient") << "s / s^-2147483648"
                              << "Exponent out of range";
}

void tst_UnitParser::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    UnitParser parser(text);
    const auto result = parser.parseExpression();
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
}

void tst_UnitParser::stopsAtCloseOrColon_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stop");

    // The stop is the index of the closing character itself, which is left unread for the caller.
    QTest::newRow("unmatched close") << "m) garbage" << 1;
    QTest::newRow("colon") << "m:s" << 1;
    // The blank at index 5 is skipped, so the parser rests on the colon at 6.
    QTest::newRow("colon after blank") << "m / s : km" << 6;
}

void tst_UnitParser::stopsAtCloseOrColon()
{
    QFETCH(QString, text);
    QFETCH(int, stop);
    UnitParser parser(text);
    const auto result = parser.parseExpression();
    QVERIFY(result.ok());
    QCOMPARE(parser.position(), stop);
    // QHash and QMap style value() gives 0 for an absent name, so 1 shows that the part before the
    // stop was really parsed.
    QCOMPARE(result.value().exponents.value(QStringLiteral("m")), 1);
}

void tst_UnitParser::sumWarnsAboutDifferentUnits()
{
    // This has to be announced before parsing, and the test also fails if the message does not
    // come. The sum still succeeds: the left unit K is kept and the factor 1 of m becomes the
    // offset.
    QTest::ignoreMessage(QtWarningMsg, R"(Units cannot be added together "K" and "m")");
    UnitParser parser(QStringLiteral("K + m"));
    const auto result = parser.parseExpression();
    QVERIFY(result.ok());
    QCOMPARE(result.value(), term({ { "K", 1 } }, 1, 1));
}

void tst_UnitParser::characterClasses()
{
    for (QChar c : QStringView(u"aZμµΩ%‰‱°"))
        QVERIFY2(UnitParser::isIdentifierChar(c), qPrintable(QString(c)));
    // Digits, the caret and the minus must stay outside names, or "m2", "m^2" and "s-1" could not
    // be split into name and exponent.
    for (QChar c : QStringView(u"1_·^-+ "))
        QVERIFY2(!UnitParser::isIdentifierChar(c), qPrintable(QString(c)));

    // The index in this string is the expected value. The code points are not consecutive: ¹, ²
    // and ³ lie in Latin-1, apart from the others.
    const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (int i = 0; i < superscripts.size(); ++i)
        QCOMPARE(UnitParser::superscriptDigitValue(superscripts.at(i)), i);
    // -1 means "not a superscript digit", which holds for the superscript minus as well as for an
    // ordinary 2.
    QCOMPARE(UnitParser::superscriptDigitValue(QChar(u'⁻')), -1);
    QCOMPARE(UnitParser::superscriptDigitValue(QChar(u'2')), -1);

    // Once the only name is consumed, reading the current character must still be possible and
    // give NUL.
    UnitParser atEnd(QStringLiteral("m"));
    atEnd.parseIdentifier();
    QCOMPARE(atEnd.current(), QChar(u'\0'));
    QVERIFY(!atEnd.skipSpace());
}

void tst_UnitParser::integer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signAllowed");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stop");

    // The blank after the digits is consumed as well, so the parser stops at 3, on the x.
    QTest::newRow("digits") << "12 x" << false << 12 << 3;
    QTest::newRow("minus") << "-3" << true << -3 << 2;
    QTest::newRow("superscript minus") << "⁻²" << true << -2 << 2;
    QTest::newRow("mixed digits") << "1²" << false << 12 << 2;
    QTest::newRow("arabic-indic digit") << "\u0663" << false << 3 << 1;
    // A stop of 0 marks a row that must fail; its value column is not looked at.
    QTest::newRow("sign not allowed") << "-3" << false << -1 << 0;
    QTest::newRow("no digit") << "x" << true << -1 << 0;
}

void tst_UnitParser::integer()
{
    QFETCH(QString, text);
    QFETCH(bool, signAllowed);
    QFETCH(int, value);
    QFETCH(int, stop);
    UnitParser parser(text);
    const auto result = parser.parseInteger(signAllowed);
    // A successful read consumes at least one digit, so position 0 is free to stand for failure.
    if (stop == 0) {
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), QStringLiteral("Not an integer"));
        return;
    }
    QVERIFY(result.ok());
    QCOMPARE(result.value(), value);
    QCOMPARE(parser.position(), stop);
}

void tst_UnitParser::parseEndsAtNestingBound()
{
    // Ten thousand levels would overflow the stack; the parse stops at the bound instead.
    UnitParser parser(QString(10000, u'('));
    const auto result = parser.parseExpression();
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Too deeply nested"));
    // The position shows how far it got: MaxNestingDepth parentheses were consumed, and the next
    // one was refused.
    QCOMPARE(parser.position(), qsizetype(zel::MaxNestingDepth));
}

void tst_UnitParser::resolve_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");

    QTest::newRow("celsius") << "°C"
                             << "K + 273.15";
    QTest::newRow("kilopascal") << "kPa"
                                << "1000 kg m-1 s-2";
    QTest::newRow("litre") << "l"
                           << "0.001 m3";
    QTest::newRow("scaled litre") << "2 l"
                                  << "0.002 m3";
    // 1000 / 3600, shown with six significant digits.
    QTest::newRow("speed") << "km/h"
                           << "0.277778 m s-1";
    // A power has no place for an offset, so it is folded into the factor first: (1 + 273.15)^2 =
    // 274.15^2, about 75158.2, with offset 0.
    QTest::newRow("celsius squared folds offset") << "°C^2"
                                                  << "75158.2 K2";
    QTest::newRow("per celsius") << "1/°C"
                                 << "0.00364764 K-1";
    QTest::newRow("identity") << ""
                              << "1";
    // furlong is not in the vocabulary, yet the term resolves because a name with exponent 0 is
    // not looked up.
    QTest::newRow("names at exponent 0 are skipped") << "furlong^0"
                                                     << "1";
    // The factors give 1000 / 0.001 = 1e+06, and the metre exponents give -1 - 3 = -4.
    QTest::newRow("kilopascal per litre") << "kPa/l"
                                          << "1e+06 kg m-4 s-2";
}

void tst_UnitParser::resolve()
{
    QFETCH(QString, text);
    QFETCH(QString, base);
    UnitParser parser(text);
    const auto parsed = parser.parseExpression();
    QVERIFY(parsed.ok());
    const auto resolved = resolveToBase(parsed.value(), definitions());
    QVERIFY2(resolved.ok(), qPrintable(resolved.error()));
    QCOMPARE(resolved.value().toString(), base);
}

void tst_UnitParser::resolveExponentOutOfRange()
{
    // Fine as written, but the litre's m³ raised to the power leaves the int range.
    const auto result = resolveToBase(term({ { "l", 1073741824 } }), definitions());
    // The exponent of m would be 3 * 1073741824 = 3221225472.
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Exponent out of range"));
    // Here each name resolves within range, km to m^2147483647 and m to m^1; it is their sum that
    // overflows.
    const auto product = resolveToBase(term({ { "km", 2147483647 }, { "m", 1 } }), definitions());
    QVERIFY(!product.ok());
    QCOMPARE(product.error(), QStringLiteral("Exponent out of range"));
}

void tst_UnitParser::resolveUnknownUnit()
{
    // One unknown name fails the whole term, even though m is known.
    const auto result = resolveToBase(term({ { "furlong", 1 }, { "m", 1 } }), definitions());
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Unknown unit: furlong"));

    // The full factor of °C² is exact, not only its six-digit text.
    const auto squared = resolveToBase(term({ { "°C", 2 } }), definitions());
    QCOMPARE(squared.value().factor, 274.15 * 274.15);
    QCOMPARE(squared.value().offset, 0.0);
    // The term's own factor and offset carry through: 2·(°C) + 1.
    const auto scaled = resolveToBase(term({ { "°C", 1 } }, 2.0, 1.0), definitions());
    // With v in °C this is 2 * (v + 273.15) + 1, hence factor 2 and offset 547.3.
    QCOMPARE(scaled.value().factor, 2.0);
    QCOMPARE(scaled.value().offset, 1.0 + 2.0 * 273.15);
}

QTEST_GUILESS_MAIN(tst_UnitParser)
#include "tst_unitparser.moc"
