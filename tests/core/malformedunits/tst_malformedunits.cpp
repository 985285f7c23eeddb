// Every file of tests/data/malformed/units is one unit text that must be refused: by the parser
// with its message, and by the registry with a warning, leaving what it had defined as it was.

#include "zel/core/units/unitparser.h"
#include "zel/core/units/units.h"
#include "zel/core/units/unitsdefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using zel::UnitDefinitions;
using zel::UnitParser;
using zel::Units;
using zel::UnitTerm;

namespace {

QString corpusDir()
{
    return QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/units");
}

// The message of the first error for each file, read as the right side of a definition.
QHash<QString, QString> expectedMessages()
{
    const QString nested = QStringLiteral("Too deeply nested");
    const QString integer = QStringLiteral("Integer out of range");
    const QString exponent = QStringLiteral("Exponent out of range");
    return {
        { QStringLiteral("bad-number.txt"), QStringLiteral("Not a number: 1.2.3") },
        { QStringLiteral("deep-nesting-balanced.txt"), nested },
        { QStringLiteral("deep-nesting.txt"), nested },
        { QStringLiteral("exponent-overflow.txt"), integer },
        { QStringLiteral("exponent-power-overflow.txt"), exponent },
        { QStringLiteral("exponent-product-overflow.txt"), exponent },
        { QStringLiteral("exponent-quotient-overflow.txt"), exponent },
        { QStringLiteral("exponent-resolve-overflow.txt"), exponent },
        { QStringLiteral("exponent-underflow.txt"), integer },
        { QStringLiteral("garbage-bytes.txt"), QStringLiteral("Unknown token:") + QChar(0xFFFD) },
        { QStringLiteral("nesting-past-bound.txt"), nested },
        { QStringLiteral("trailing-operator.txt"), QStringLiteral("Unknown token:") + QChar() },
        { QStringLiteral("unbalanced-open.txt"), QStringLiteral("Missing )") },
    };
}

// What the registry holds after reading the built-in text, plus "x".
UnitDefinitions builtInDefinitions()
{
    UnitDefinitions definitions;
    for (const char *base : { "m", "kg", "s", "mol", "K", "A", "cd" })
        definitions.insert(QString::fromLatin1(base), UnitTerm::named(QString::fromLatin1(base)));
    for (const QString &line : zel::UnitsDefaults::unitDefinitions().split(u'\n')) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(u'#'))
            UnitParser(entry).parseDefinitionLine(definitions);
    }
    UnitParser(QStringLiteral("x = 3 m")).parseDefinitionLine(definitions);
    return definitions;
}

} // namespace

class tst_MalformedUnits : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void refused_data();
    void refused();
};

void tst_MalformedUnits::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QHash<QString, QString> messages = expectedMessages();
    const QStringList files = QDir(corpusDir()).entryList(QDir::Files, QDir::Name);
    // A file added without its message, or a message whose file went, shows here.
    QStringList named = messages.keys();
    named.sort();
    QCOMPARE(files, named);

    for (const QString &name : files) {
        QFile file(corpusDir() + QLatin1Char('/') + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QString text = QString::fromUtf8(file.readAll());
        // The registry reads definitions line by line; one text per file keeps them whole.
        QVERIFY2(!text.contains(u'\n'), qPrintable(name));
        QTest::newRow(qPrintable(name)) << text << messages.value(name);
    }
}

void tst_MalformedUnits::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    // The parser: the first error, and the definitions exactly as before.
    UnitDefinitions definitions = builtInDefinitions();
    const UnitDefinitions before = definitions;
    UnitParser parser(QStringLiteral("x = ") + text);
    const auto result = parser.parseDefinitionLine(definitions);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
    QVERIFY(definitions == before);

    // The registry: the bad line is logged and x keeps its earlier definition.
    Units units(nullptr);
    units.setUnitDefinitions(units.unitDefinitions() + QStringLiteral("x = 3 m\nx = ") + text);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(R"(^"x = .*" Error: )")));
    QCOMPARE(units.base(QStringLiteral("x")), QStringLiteral("3 m"));

    // A conversion from the text warns and passes the value on as if the unit were 1.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^zel::UnitsPrivate::(parseUnit|baseUnit) ")));
    QCOMPARE(units.convert(2, text, QStringLiteral("m")), 2.0);
}

QTEST_GUILESS_MAIN(tst_MalformedUnits)
#include "tst_malformedunits.moc"
