/*
 * Checks how NumberReader tells a top-level comma sequence from a single value, and which sentence
 * it gives when a text is not one number. Each test runs once per row of its _data slot, and a row
 * holds the input with the expected result. The refusal rows also set the default locale, which
 * the whole process shares, so that test has to put it back.
 */
#include "zel/math/numberreader.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTest>

using namespace zel;

class tst_NumberReader : public QObject
{
    Q_OBJECT

private slots:
    void isCommaSequence_data();
    void isCommaSequence();
    void refusal_data();
    void refusal();
};

void tst_NumberReader::isCommaSequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sequence");

    QTest::newRow("decimal comma") << "1,5" << true;
    QTest::newRow("leading comma") << ",5" << true;
    QTest::newRow("trailing comma") << "2," << true;
    QTest::newRow("after a group") << "(1, 2), 3" << true;
    // The slash divides here. Taken as the start of a regular expression it would swallow the
    // comma, and the row would give false.
    QTest::newRow("after a division") << "a / b, c" << true;
    QTest::newRow("after a text") << "'a,b', 1" << true;
    QTest::newRow("after a comment") << "1 /* , */, 2" << true;
    QTest::newRow("next line") << "1 // note\n, 2" << true;
    QTest::newRow("plain number") << "1.5" << false;
    QTest::newRow("call") << "Math.max(1, 5)" << false;
    QTest::newRow("array") << "[1,5][0]" << false;
    QTest::newRow("object") << "({a: 1, b: 2}).b" << false;
    QTest::newRow("text") << "'1,5'" << false;
    QTest::newRow("escaped quote") << "'it\\'s, so'" << false;
    QTest::newRow("template") << "`1,${2}`" << false;
    QTest::newRow("regular expression") << "/a,b/.test('a,b')" << false;
    // Inside [...] a slash does not end the regular expression, so the comma still belongs to it.
    QTest::newRow("class in a regular expression") << "/[/,]/.test(x)" << false;
    QTest::newRow("line comment") << "4 // 1,5" << false;
    QTest::newRow("block comment") << "4 /* 1,5 */" << false;
    QTest::newRow("arrow with parameters") << "((a, b) => a + b)(1, 2)" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_NumberReader::isCommaSequence()
{
    QFETCH(QString, text);
    QFETCH(bool, sequence);
    QCOMPARE(NumberReader::isCommaSequence(text), sequence);
}

void tst_NumberReader::refusal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << "C" << "  " << "No value entered";
    QTest::newRow("comma in C")
            << "C" << "1,5"
            << "\"1,5\" is not one number: the comma separates values here; write decimals "
               "with \".\"";
    // In de_DE the comma is a decimal sign too, so the advice names both signs; the C row above
    // names the point alone.
    QTest::newRow("comma in de_DE")
            << "de_DE" << "1,234.5"
            << "\"1,234.5\" is not one number: the comma separates values here; write "
               "decimals with \".\" or \",\"";
    QTest::newRow("no number") << "C" << "1 234" << "\"1 234\" is not a number";
}

void tst_NumberReader::refusal()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard restores the
    // locale even then, so later rows do not inherit it.
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
    QVERIFY(!NumberReader::read(text));
    QCOMPARE(NumberReader::refusal(text), reason);
}

QTEST_GUILESS_MAIN(tst_NumberReader)
#include "tst_numberreader.moc"
