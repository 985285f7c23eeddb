/*
 * Runs the CSV parser over small texts and compares whole results, so a missing, extra or
 * misplaced field fails the row. One table covers plain text rows from parseCsv(). A second covers
 * parseCsvRecords(), where each field also carries a flag saying whether it was quoted. A
 * generated text of 2000 lines checks that nothing is lost in longer input.
 */
#include "zel/core/tables/csvparser.h"

#include <QTest>

using zel::CsvField;
using zel::CsvRecord;
using zel::parseCsv;
using zel::parseCsvRecords;
using Rows = QList<QStringList>;

class tst_CsvReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data as the feeder of the slot without that ending, so both
    // names must change together.
    void parse_data();
    void parse();
    void largeInputKeepsEveryField();
    void quotedFieldsAreMarked_data();
    void quotedFieldsAreMarked();
};

void tst_CsvReader::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");

    // A zero character inside a plain literal would end the string when it is converted to
    // QString, so the NUL rows insert it through arg().
    const QChar nul(u'\0');

    // Lines
    QTest::newRow("empty-text") << QString() << Rows {};
    // One line break makes one row without fields, whereas empty text makes no row at all.
    QTest::newRow("single-lf") << "\n" << Rows { {} };
    QTest::newRow("two-lines-no-final-lf") << "a\nb" << Rows { { "a" }, { "b" } };
    QTest::newRow("final-lf-adds-no-line") << "a\nb\n" << Rows { { "a" }, { "b" } };
    QTest::newRow("crlf") << "a,b\r\nc\r\n" << Rows { { "a", "b" }, { "c" } };
    QTest::newRow("cr-at-end-of-text") << "a\r" << Rows { { "a" } };
    QTest::newRow("cr-inside-line-stays") << "a\rb" << Rows { { "a\rb" } };
    QTest::newRow("only-one-cr-before-lf-dropped") << "a\r\r\n" << Rows { { "a\r" } };
    QTest::newRow("empty-line-empty-row") << "a\n\nb" << Rows { { "a" }, {}, { "b" } };
    QTest::newRow("header-only") << "x [m],y\n" << Rows { { "x [m]", "y" } };

    // Fields
    QTest::newRow("empty-middle-field") << "a,,b" << Rows { { "a", "", "b" } };
    // Nothing follows the last comma, so no third field starts. In the next row a single space
    // after the comma is enough to start one, and it comes out empty.
    QTest::newRow("trailing-comma-adds-nothing") << "a,b," << Rows { { "a", "b" } };
    QTest::newRow("trailing-comma-space") << "a, " << Rows { { "a", "" } };
    QTest::newRow("leading-comma") << ",a" << Rows { { "", "a" } };
    QTest::newRow("spaces-only") << "   " << Rows { { "" } };
    QTest::newRow("leading-space-dropped-trailing-kept") << "a ,  b" << Rows { { "a ", "b" } };
    QTest::newRow("unicode-spaces-skipped")
        << QString::fromUtf8("\t\u00a0\u2003a") << Rows { { "a" } };

    // Quotes
    QTest::newRow("quoted-comma") << "\"x,y\",z" << Rows { { "x,y", "z" } };
    QTest::newRow("doubled-quote") << "\"a\"\"b\"" << Rows { { "a\"b" } };
    QTest::newRow("only-doubled-quotes") << "\"\"\"\"" << Rows { { "\"" } };
    QTest::newRow("empty-quoted") << "\"\",a" << Rows { { "", "a" } };
    QTest::newRow("space-before-quote") << "  \"a b\"" << Rows { { "a b" } };
    QTest::newRow("unclosed-quote-takes-rest") << "\"abc,def" << Rows { { "abc,def" } };
    QTest::newRow("quote-inside-unquoted-field") << "a\"b,c" << Rows { { "a\"b", "c" } };

    // Quoted fields across lines
    QTest::newRow("quoted-line-break-stays-in-field")
        << "\"a\nb\",c" << Rows { { "a\nb", "c" } };
    QTest::newRow("quoted-crlf-kept-as-written")
        << "\"a\r\nb\"\r\nc" << Rows { { "a\r\nb" }, { "c" } };
    QTest::newRow("field-over-several-lines")
        << "x,\"1\n2\n\n3\",y\nz" << Rows { { "x", "1\n2\n\n3", "y" }, { "z" } };
    QTest::newRow("doubled-quote-before-line-break")
        << "\"a\"\"\nb\",c" << Rows { { "a\"\nb", "c" } };
    QTest::newRow("text-after-quote-closed-on-later-line")
        << "\"a\nb\" x,c\r\nd" << Rows { { "a\nb", "c" }, { "d" } };
    QTest::newRow("quote-before-line-end-closes") << "\"a\"\r\nb" << Rows { { "a" }, { "b" } };
    // The quote opened before a runs over the line break and closes at the quote before c. The
    // field is a, line break, b and comma; the rest up to the next comma is dropped, then d
    // follows.
    QTest::newRow("stray-quote-closes-at-next-quote")
        << "\"a\nb,\"c\",d" << Rows { { "a\nb,", "d" } };
    // No closing quote exists anywhere in the text, so the field stops at its own line end and the
    // next line is parsed normally.
    QTest::newRow("unclosed-quote-ends-with-its-line")
        << "\"a,b\nc,d\n" << Rows { { "a,b" }, { "c", "d" } };
    // The NUL hides the closing quote, so the first field ends with its line. On the second line
    // the NUL separates b from a new unclosed quoted field, which takes the comma and c.
    QTest::newRow("nul-before-closing-quote-ends-field-at-line")
        << QString("\"a\nb%1\",c").arg(nul) << Rows { { "a" }, { "b", ",c" } };
    QTest::newRow("space-after-closing-quote-dropped") << "\"a\" ,b" << Rows { { "a", "b" } };
    QTest::newRow("text-after-closing-quote-dropped") << "\"a\"xyz,b" << Rows { { "a", "b" } };
    QTest::newRow("text-after-closing-quote-at-end") << "\"a\" x" << Rows { { "a" } };

    // NUL characters
    QTest::newRow("nul-inside-field-separates")
        << QString("a%1b,c").arg(nul) << Rows { { "a", "b", "c" } };
    QTest::newRow("nul-at-line-start-ends-line") << QString("%1abc").arg(nul) << Rows { {} };
    QTest::newRow("nul-after-comma-ends-line") << QString(",%1x").arg(nul) << Rows { { "" } };
    // The NUL ends the quoted field after ab. What follows counts as unquoted, so cd keeps its
    // quote character.
    QTest::newRow("nul-in-quoted-field")
        << QString("\"ab%1cd\",e").arg(nul) << Rows { { "ab", "cd\"", "e" } };
    QTest::newRow("nul-line-then-next-line")
        << QString("a%1\nb").arg(nul) << Rows { { "a" }, { "b" } };
}

void tst_CsvReader::parse()
{
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    QCOMPARE(parseCsv(text), rows);
}

void tst_CsvReader::largeInputKeepsEveryField()
{
    // Fields that cross the copy runs inside quoted fields and long lines.
    QString text;
    Rows expected;
    for (int i = 0; i < 2000; ++i) {
        const QString quoted = QStringLiteral("v\"%1\",x").arg(i);
        // arg() replaces every %1 at once. For i = 7 the line reads 7,"v""7"",x", tail 7 and must
        // give 7, then v"7",x and then tail 7 without its leading space.
        text += QStringLiteral("%1,\"v\"\"%1\"\",x\", tail %1\r\n").arg(i);
        expected.append({ QString::number(i), quoted, QStringLiteral("tail %1").arg(i) });
    }
    QCOMPARE(parseCsv(text), expected);
}

void tst_CsvReader::quotedFieldsAreMarked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<CsvRecord>>("records");

    const auto bare = [](const QString &text) { return CsvField { text, false }; };
    const auto quoted = [](const QString &text) { return CsvField { text, true }; };

    // The text 7 appears bare and quoted, so only the flag tells the two apart. The space before
    // "007" does not make that field bare.
    QTest::newRow("numbers") << "7,\"7\", \"007\",007"
                             << QList<CsvRecord> {
                                    { bare("7"), quoted("7"), quoted("007"), bare("007") } };
    QTest::newRow("empty") << "\"\",,x"
                           << QList<CsvRecord> { { quoted(""), bare(""), bare("x") } };
    QTest::newRow("text-after-closing-quote") << "\"12\"3"
                                              << QList<CsvRecord> { { quoted("12") } };
    // A field counts as quoted once it opens with a quote, even if the quote is never closed.
    QTest::newRow("unclosed") << "\"12\n3"
                              << QList<CsvRecord> { { quoted("12") }, { bare("3") } };
    QTest::newRow("over-lines") << "\"1\n2\",3"
                                << QList<CsvRecord> { { quoted("1\n2"), bare("3") } };
    QTest::newRow("quote-inside-bare-field") << "1\"2\""
                                             << QList<CsvRecord> { { bare("1\"2\"") } };
}

void tst_CsvReader::quotedFieldsAreMarked()
{
    QFETCH(QString, text);
    QFETCH(QList<CsvRecord>, records);
    QCOMPARE(parseCsvRecords(text), records);
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(tst_CsvReader)
#include "tst_csvreader.moc"
