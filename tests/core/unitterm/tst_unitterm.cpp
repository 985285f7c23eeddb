/*
 * Checks the arithmetic of unit terms, which hold a map from names to int exponents, a double
 * factor and a double offset. Terms are built by hand, passed through the UnitTerm operations and
 * compared with results worked out from the same numbers. Where a test has a partner ending in
 * _data, that partner fills a table first, and Qt Test then runs the test once per row, with the
 * columns fetched by name. The tests share no data, so their order does not matter.
 */
#include "../unittermsupport.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using utest::term;
using zel::UnitTerm;

// Qt Test finds the private slots through the meta-object and runs them as tests, apart from init
// and the _data slots, so a new test has to be declared there as well as defined.
class tst_UnitTerm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. A warning that was not announced with ignoreMessage
    // fails the test, so the tables also check that their rows stay quiet.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void multiplyAndDivide();
    void inverse();
    void power_data();
    void power();
    void add_data();
    void add();
    void addWarnsAboutDifferentUnits();
    void exponentOverflow_data();
    void exponentOverflow();
    void sameDimensions_data();
    void sameDimensions();
    void toString_data();
    void toString();
};

void tst_UnitTerm::multiplyAndDivide()
{
    const UnitTerm metre = UnitTerm::named(QStringLiteral("m"));
    const UnitTerm second = UnitTerm::named(QStringLiteral("s"));

    const UnitTerm speed = UnitTerm::divide(metre, second);
    QCOMPARE(speed, term({ { "m", 1 }, { "s", -1 } }));

    // Names whose exponents cancel disappear.
    QCOMPARE(UnitTerm::multiply(speed, second), metre);
    QCOMPARE(UnitTerm::divide(metre, metre), UnitTerm::identity());

    // Offset of the product: R.f * L.o + R.o.
    const UnitTerm left = term({ { "K", 1 } }, 2.0, 3.0);
    const UnitTerm right = term({ { "s", 1 } }, 5.0, 7.0);
    // Reads as left 2x + 3 put into right 5y + 7, which gives 10x + 15 + 7 = 10x + 22. The order
    // of the operands matters: swapped, the offset would be 2 * 7 + 3 = 17.
    QCOMPARE(UnitTerm::multiply(left, right),
             term({ { "K", 1 }, { "s", 1 } }, 10.0, 5.0 * 3.0 + 7.0));

    // A name left at exponent 0 by a power of 0 goes with the next multiplication.
    const UnitTerm zeroed = UnitTerm::power(metre, 0);
    // The default 99 tells a name stored with exponent 0 from a name that is absent.
    QCOMPARE(zeroed.exponents.value(QStringLiteral("m"), 99), 0);
    QCOMPARE(UnitTerm::multiply(zeroed, second), second);
}

void tst_UnitTerm::inverse()
{
    const UnitTerm inverse = term({ { "K", 1 }, { "m", -2 } }, 4.0, 2.0).inverse();
    // Solving y = 4x + 2 for x gives 0.25y - 0.5, so the new offset is -offset / factor = -2 / 4.
    QCOMPARE(inverse, term({ { "K", -1 }, { "m", 2 } }, 0.25, -0.5));
    // Division by a zero factor follows double arithmetic.
    QVERIFY(std::isinf(UnitTerm::divide(UnitTerm::number(1), UnitTerm::number(0)).factor));
}

void tst_UnitTerm::power_data()
{
    QTest::addColumn<UnitTerm>("base");
    QTest::addColumn<int>("n");
    QTest::addColumn<UnitTerm>("expected");

    const UnitTerm celsius = term({ { "K", 1 } }, 1.0, 273.15);
    QTest::newRow("one keeps the offset") << celsius << 1 << celsius;
    // For a power other than 1 the offset is first added to the factor, here 1 + 273.15 = 274.15.
    // The sum is raised to the power and the result has offset 0.
    QTest::newRow("square folds the offset")
        << celsius << 2 << term({ { "K", 2 } }, 274.15 * 274.15, 0.0);
    // Not the same as inverse(), which solves for the other side and would give factor 1 and
    // offset -273.15 for this term.
    QTest::newRow("inverse folds the offset") << celsius << -1 << term({ { "K", -1 } }, 1 / 274.15);
    // The names stay in the map at exponent 0, and the factor is 7 to the power 0 = 1.
    QTest::newRow("zero keeps names")
        << term({ { "m", 3 }, { "s", -1 } }, 7.0) << 0 << term({ { "m", 0 }, { "s", 0 } }, 1.0);
    QTest::newRow("cube") << term({ { "dm", 1 } }, 0.1) << 3
                          << term({ { "dm", 3 } }, std::pow(0.1, 3));
}

void tst_UnitTerm::power()
{
    QFETCH(UnitTerm, base);
    QFETCH(int, n);
    QFETCH(UnitTerm, expected);
    const UnitTerm result = UnitTerm::power(base, n);
    // Comparing field by field shows which part is wrong. QCOMPARE allows two doubles a small
    // relative difference, but an expected offset of 0 has to be met exactly.
    QCOMPARE(result.exponents, expected.exponents);
    QCOMPARE(result.factor, expected.factor);
    QCOMPARE(result.offset, expected.offset);
}

void tst_UnitTerm::add_data()
{
    QTest::addColumn<UnitTerm>("left");
    QTest::addColumn<UnitTerm>("right");
    QTest::addColumn<UnitTerm>("expected");

    // Two terms without names or offset are the one case in this table where the factors add up.
    QTest::newRow("plain numbers")
        << UnitTerm::number(2) << UnitTerm::number(3) << UnitTerm::number(5);
    // The right side goes into the offset as R.f + R.o = 273.15 + 0, and the left factor stays 1.
    QTest::newRow("unit plus number")
        << term({ { "K", 1 } }) << UnitTerm::number(273.15) << term({ { "K", 1 } }, 1.0, 273.15);
    // The same unit on the right changes nothing: its factor still lands in the offset and is not
    // added to the left factor.
    QTest::newRow("unit plus same unit") << term({ { "K", 1 } }) << term({ { "K", 1 } }, 273.15)
                                         << term({ { "K", 1 } }, 1.0, 273.15);
    // The left offset is kept and joined by the right factor and offset: 1 + 3 + 4 = 8.
    QTest::newRow("offsets add up")
        << term({ { "K", 1 } }, 2.0, 1.0) << term({ { "K", 1 } }, 3.0, 4.0)
        << term({ { "K", 1 } }, 2.0, 1.0 + 3.0 + 4.0);
    // A number with an offset is not plain: the right side's exponents are dropped.
    QTest::newRow("number plus unit")
        << UnitTerm::number(2) << term({ { "m", 1 } }, 3.0) << term({}, 2.0, 3.0);
}

void tst_UnitTerm::add()
{
    QFETCH(UnitTerm, left);
    QFETCH(UnitTerm, right);
    QFETCH(UnitTerm, expected);
    // Has to pass without a warning too, even for "number plus unit", where the two sides have
    // different names.
    QCOMPARE(UnitTerm::add(left, right), expected);
}

void tst_UnitTerm::addWarnsAboutDifferentUnits()
{
    // Has to come before the call. The test also fails if this exact text, quotes included, never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, R"(Units cannot be added together "K" and "m")");
    // Formed all the same: the left side's units, offset R.f + R.o.
    QCOMPARE(UnitTerm::add(term({ { "K", 1 } }), term({ { "m", 1 } })),
             term({ { "K", 1 } }, 1.0, 1.0));
}

// The column fits is the expected state of the ok flag. The inverse rows leave the right side
// empty, as inverse takes a single term.
void tst_UnitTerm::exponentOverflow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<UnitTerm>("left");
    QTest::addColumn<UnitTerm>("right");
    QTest::addColumn<bool>("fits");

    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    QTest::newRow("product past int")
        << "multiply" << term({ { "m", max } }) << term({ { "m", 1 } }) << false;
    QTest::newRow("product below int")
        << "multiply" << term({ { "m", min } }) << term({ { "m", -1 } }) << false;
    // max - 1 + 1 is exactly max, the largest exponent that still fits.
    QTest::newRow("product at the limit")
        << "multiply" << term({ { "m", max - 1 } }) << term({ { "m", 1 } }) << true;
    // Exponents are summed name by name, so two different names can both stand at max.
    QTest::newRow("other names do not add")
        << "multiply" << term({ { "m", max } }) << term({ { "s", max } }) << true;
    // 1 - min is 2147483649 with a 32-bit int, two more than max.
    QTest::newRow("quotient") << "divide" << term({ { "m", 1 } }) << term({ { "m", min } })
                              << false;
    QTest::newRow("quotient past int")
        << "divide" << term({ { "m", max } }) << term({ { "m", -1 } }) << false;
    // The int range has one more negative value than positive ones, so -min does not fit while
    // -max in the next row does.
    QTest::newRow("inverse of the smallest")
        << "inverse" << term({ { "m", min } }) << UnitTerm() << false;
    QTest::newRow("inverse of the largest")
        << "inverse" << term({ { "m", max } }) << UnitTerm() << true;
    // 65536 * 65536 is 2^32, which would wrap to a harmless-looking 0 in 32 bits. The exponent of
    // "s" becomes 131072 and fits, so one bad name is enough to clear the flag.
    QTest::newRow("power past int")
        << "power" << term({ { "s", 2 }, { "m", 65536 } }) << term({ { "m", 65536 } }) << false;
    QTest::newRow("power minus one of the smallest")
        << "power" << term({ { "m", min } }) << term({ { "m", -1 } }) << false;
    // max is odd, so 2 * (max / 2) is max - 1 and fits.
    QTest::newRow("power at the limit")
        << "power" << term({ { "m", 2 } }) << term({ { "m", max / 2 } }) << true;
}

void tst_UnitTerm::exponentOverflow()
{
    QFETCH(QString, operation);
    QFETCH(UnitTerm, left);
    QFETCH(UnitTerm, right);
    QFETCH(bool, fits);

    // Power takes its n from the right side's "m".
    bool ok = true;
    if (operation == u"multiply")
        UnitTerm::multiply(left, right, &ok);
    else if (operation == u"divide")
        UnitTerm::divide(left, right, &ok);
    else if (operation == u"inverse")
        left.inverse(&ok);
    else
        UnitTerm::power(left, right.exponents.value(QStringLiteral("m")), &ok);
    QCOMPARE(ok, fits);

    // The flag is only ever cleared, so one flag can watch a chain of operations.
    bool cleared = false;
    // 1 + 1 fits, yet a flag that comes in as false has to stay false.
    UnitTerm::multiply(term({ { "m", 1 } }), term({ { "m", 1 } }), &cleared);
    QCOMPARE(cleared, false);
}

void tst_UnitTerm::sameDimensions_data()
{
    QTest::addColumn<UnitTerm>("a");
    QTest::addColumn<UnitTerm>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("factor and offset ignored")
        << term({ { "K", 1 } }, 1.0, 273.15) << term({ { "K", 1 } }, 5.0 / 9) << true;
    QTest::newRow("different exponent") << term({ { "m", 2 } }) << term({ { "m", 3 } }) << false;
    QTest::newRow("different names") << term({ { "m", 1 } }) << term({ { "s", 1 } }) << false;
    // An entry at exponent 0 differs from no entry, so a term raised to the power 0 does not match
    // the identity.
    QTest::newRow("zero exponent counts") << term({ { "m", 0 } }) << UnitTerm::identity() << false;
    QTest::newRow("identities") << UnitTerm::number(3) << UnitTerm::identity() << true;
}

void tst_UnitTerm::sameDimensions()
{
    QFETCH(UnitTerm, a);
    QFETCH(UnitTerm, b);
    QFETCH(bool, same);
    QCOMPARE(UnitTerm::sameDimensions(a, b), same);
    // Asked both ways round, since the answer must not depend on the order of the operands.
    QCOMPARE(UnitTerm::sameDimensions(b, a), same);
}

void tst_UnitTerm::toString_data()
{
    QTest::addColumn<UnitTerm>("term");
    QTest::addColumn<QString>("text");

    QTest::newRow("identity") << UnitTerm::identity() << "1";
    QTest::newRow("plain number") << UnitTerm::number(0.01) << "0.01";
    QTest::newRow("small number") << UnitTerm::number(1e-6) << "1e-06";
    // Names are sorted whatever order they were given in. An exponent of 1 is left out, and so is
    // a factor of 1 when names follow.
    QTest::newRow("newton") << term({ { "m", 1 }, { "kg", 1 }, { "s", -2 } }) << "kg m s-2";
    QTest::newRow("kilopascal") << term({ { "s", -2 }, { "m", -1 }, { "kg", 1 } }, 1000)
                                << "1000 kg m-1 s-2";
    QTest::newRow("celsius") << term({ { "K", 1 } }, 1.0, 273.15) << "K + 273.15";
    // Factor and offset are rounded separately to six significant digits: 5 / 9 gives 0.555556 and
    // 459.67 * 5 / 9 gives 255.372.
    QTest::newRow("fahrenheit") << term({ { "K", 1 } }, 5.0 / 9, 459.67 * 5 / 9)
                                << "0.555556 K + 255.372";
    QTest::newRow("upper case first")
        << term({ { "s", 3 }, { "m", -2 }, { "kg", -1 }, { "A", 2 } }) << "A2 kg-1 m-2 s3";
    QTest::newRow("code unit order")
        << term({ { "mol", 1 }, { "cd", 1 }, { "K", 1 }, { "A", 1 } }) << "A K cd mol";
    QTest::newRow("six significant digits")
        << term({ { "m", 1 }, { "s", -1 } }, 1.0 / 3600 / 1000) << "2.77778e-07 m s-1";
    QTest::newRow("number with offset") << term({}, 2.0, 3.0) << "2 + 3";
    // All names at exponent 0: the factor keeps the text from being empty.
    QTest::newRow("power of zero") << term({ { "m", 0 } }) << "1";
}

void tst_UnitTerm::toString()
{
    // The fetched variable hides the helper utest::term inside this function.
    QFETCH(UnitTerm, term);
    QFETCH(QString, text);
    QCOMPARE(term.toString(), text);
}

// Supplies main with a QCoreApplication and no GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_UnitTerm)
#include "tst_unitterm.moc"
