#include "../programtestsupport.h"

#include "zel/automation/assembler.h"


#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTest>

using namespace zel;
using programtest::Programs;

// A compiled program as its lines (without the last line feed) and, per line, the pre-order
// index of the statement the line belongs to (-1 for none).
struct Compiled
{
    QStringList lines;
    QList<int> owners;
};

static QJsonValue json(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "json", text.constData());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

static void addArgument(Program *program, const QString &name, const QString &defaultValue = {},
                        bool byReference = false)
{
    auto *argument = new ProgramArgument(nullptr, nullptr);
    argument->setName(name);
    argument->setDefaultValue(defaultValue);
    argument->setPassByReference(byReference);
    program->arguments()->append(argument);
}

// The statements of a program in the order their code is written: each statement, then its
// bodies (then, the else-ifs, else, the rest by key).
static void walk(Sequence *sequence, QList<Statement *> *order)
{
    for (int i = 0; sequence && i < sequence->size(); ++i) {
        auto *statement = qobject_cast<Statement *>(sequence->get(i));
        if (!statement)
            continue;
        order->append(statement);
        QStringList keys = statement->parameterHash().keys();
        auto rank = [](const QString &key) {
            return key == QLatin1String("then") ? 0 : key.startsWith(QLatin1String("elseif_")) ? 1
                 : key == QLatin1String("else") ? 2 : 3;
        };
        std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
        });
        for (const QString &key : std::as_const(keys))
            walk(Assembler::body(statement, key), order);
    }
}

static QList<Statement *> statementsOf(Program *program)
{
    QList<Statement *> order;
    walk(program->sequence(), &order);
    return order;
}

static Compiled compile(Program *program)
{
    Assembler assembler(nullptr, program->processManager());
    assembler.assemble(program);
    const QList<Statement *> order = statementsOf(program);
    Compiled result;
    const QString source = assembler.source();
    result.lines = source.split(QLatin1Char('\n'));
    // The text ends with a line feed; what follows it is no line.
    if (result.lines.last().isEmpty())
        result.lines.removeLast();
    for (const QPointer<Statement> &statement : assembler.lineStatements())
        result.owners.append(statement ? int(order.indexOf(statement.data())) : -1);
    // Every line feed of the source has its entry in the line table (these sources hold no
    // other line terminator).
    Q_ASSERT(assembler.lineStatements().size() == source.count(QLatin1Char('\n')));
    return result;
}

class tst_Assembler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }
    void commandsAreInByteOrder();
    void stringToEnum_data();
    void stringToEnum();
    void frame_data();
    void frame();
    void uniqueNamesShareOneCounter();
    void dashboardWarns();
    void verifyLogsTheSource();
};

void tst_Assembler::commandsAreInByteOrder()
{
    // The lookup halves the declared order, which therefore must be the byte order.
    const QMetaEnum commands = QMetaEnum::fromType<Assembler::Command>();
    QCOMPARE(commands.keyCount(), 55);
    for (int i = 0; i < commands.keyCount(); ++i) {
        QCOMPARE(commands.value(i), i);
        if (i > 0)
            QVERIFY2(qstrcmp(commands.key(i - 1), commands.key(i)) < 0, commands.key(i));
        bool ok = false;
        QCOMPARE(int(Assembler::stringToEnum(commands.key(i), &ok)), i);
        QVERIFY(ok);
    }
}

void tst_Assembler::stringToEnum_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("found");
    QTest::newRow("first") << QByteArray("CMD_ANNOTATE_CLEAR") << 0 << true;
    QTest::newRow("last") << QByteArray("CMD_WHILE") << 54 << true;
    QTest::newRow("prefix of another") << QByteArray("CMD_WAIT") << 52 << true;
    QTest::newRow("lower case") << QByteArray("CMD_set") << 0 << false;
    QTest::newRow("without prefix") << QByteArray("SET") << 0 << false;
    QTest::newRow("comment") << QByteArray("CMD_COMMENT") << 0 << false;
    QTest::newRow("doubled underscore") << QByteArray("CMD_WAIT__UNTIL") << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    QTest::newRow("before the first") << QByteArray("A") << 0 << false;
    QTest::newRow("after the last") << QByteArray("CMD_ZZZ") << 0 << false;
}

void tst_Assembler::stringToEnum()
{
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(bool, found);
    bool ok = !found;
    QCOMPARE(int(Assembler::stringToEnum(key, &ok)), value);
    QCOMPARE(ok, found);
    if (!found) {
        // Only a caller without an ok flag hears of the miss.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("zel::Assembler::stringToEnum Key %1 not "
                                                       "found in enum Command")
                                                .arg(QString::fromUtf8(key))));
        QCOMPARE(int(Assembler::stringToEnum(key)), 0);
    }
}

void tst_Assembler::frame_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("owners");

    QTest::newRow("empty program")
        << QStringList() << QByteArray("[]") << QStringList{"(function ()", "{", "}", ")"}
        << QList<int>{-1, -1, -1, -1};
    QTest::newRow("arguments joined without space")
        << QStringList{"a", "b"} << QByteArray(R"j([{"command": "EVAL",
                                                  "parameters": {"script": "a + b"}}])j")
        << QStringList{"(function (a,b)", "{", "  a + b", "}", ")"}
        << QList<int>{-1, -1, 0, 0, 0};
    QTest::newRow("multi-line text indents its first line only")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script": "x\ny\nz"}},
                                          {"command": "EVAL", "parameters": {"script": "w"}}])j")
        << QStringList{"(function ()", "{", "  x", "y", "z", "  w", "}", ")"}
        << QList<int>{-1, -1, 0, 0, 0, 1, 1, 1};
    QTest::newRow("an empty script is an empty line")
        << QStringList() << QByteArray(R"j([{"command": "EVAL"}])j")
        << QStringList{"(function ()", "{", "  ", "}", ")"} << QList<int>{-1, -1, 0, 0, 0};
    QTest::newRow("inactive, comment and unknown commands give nothing")
        << QStringList()
        << QByteArray(R"j([{"command": "EVAL", "parameters": {"script": "a"}},
            {"command": "EVAL", "parameters": {"script": "gone"}, "inactive": true},
            {"command": "COMMENT", "parameters": {"desc": "note"}},
            {"command": "eval", "parameters": {"script": "lower"}},
            {"command": "TIMER  START", "parameters": {"param": "t"}},
            {"command": "Foo"},
            {"command": "", "parameters": {"script": "none"}},
            {"command": "EVAL", "parameters": {"script": "b"}}])j")
        << QStringList{"(function ()", "{", "  a", "  b", "}", ")"}
        << QList<int>{-1, -1, 0, 7, 7, 7};

}

void tst_Assembler::frame()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, owners);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    for (const QString &name : arguments)
        addArgument(p, name);
    p->sequenceFromJson(json(statements));
    const Compiled compiled = compile(p);
    QCOMPARE(compiled.lines, lines);
    QCOMPARE(compiled.owners, owners);
}

void tst_Assembler::uniqueNamesShareOneCounter()
{
    Assembler assembler(nullptr, nullptr);
    QCOMPARE(assembler.uniqueName(QStringLiteral("bp")), QStringLiteral("__bp0"));
    QCOMPARE(assembler.uniqueName(QStringLiteral("result")), QStringLiteral("__result1"));
    for (int i = 2; i < 10; ++i)
        assembler.uniqueName(QStringLiteral("x"));
    QCOMPARE(assembler.uniqueName(QStringLiteral("row")), QStringLiteral("__rowa"));
    for (int i = 11; i < 36; ++i)
        assembler.uniqueName(QString());
    QCOMPARE(assembler.uniqueName(QString()), QStringLiteral("__10"));
    // Every compilation counts afresh.
    QCOMPARE(Assembler(nullptr, nullptr).uniqueName(QStringLiteral("bp")), QStringLiteral("__bp0"));
}





void tst_Assembler::dashboardWarns()
{
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(R"j([{"command": "DASHBOARD"},
        {"command": "DASHBOARD", "inactive": true}])j"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Unknown statement .*CMD_DASHBOARD$")));
    QCOMPARE(compile(p).lines, QStringList({"(function ()", "{", "}", ")"}));
}

void tst_Assembler::verifyLogsTheSource()
{
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"), {QStringLiteral("a\nb")});
    QTest::ignoreMessage(QtDebugMsg, "(function ()\n{\n  a\nb\n}\n)\n");
    p->verify();
}

QTEST_MAIN(tst_Assembler)
#include "tst_assembler.moc"
