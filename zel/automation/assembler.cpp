/*
 * Compiles a Program, a tree of Sequences and Statements, into the JavaScript source of one
 * function expression. assemble writes the function's frame, assembleSequence walks the
 * statements, and assembleStatement hands each to the code for its command, which may return to
 * assembleSequence for a nested body. The text passes through emitLine, which appends to m_source
 * and keeps m_lines, the table from script line to statement, in step. Small helpers turn a
 * statement's parameters into expressions, assignment targets or literals, and settle what blank
 * text becomes. Devices, tables, report templates and called programs are looked up while
 * compiling, so the script reflects what was registered then.
 */
#include "zel/automation/assembler.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"

#include "zel/core/devices/devicebase.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/tables/table.h"
#include "zel/history/reporttemplate.h"
#include "zel/math/numberreader.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/secretproperties.h"

#include <QDebug>
#include <QHash>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QRegularExpression>

#include <algorithm>

namespace zel {

// Without a process manager the name lookups find nothing: statements that depend on a device, a
// table's fields or a report template then compile to nothing, and a program call is written with
// an empty argument list.
Assembler::Assembler(QObject *parent, ProcessManager *pm)
    : QObject(parent)
    , m_processManager(pm)
{
}

NameRegistry *Assembler::nameRegistry() const
{
    return m_processManager ? m_processManager->nameRegistry() : nullptr;
}

// The text forms a function expression in parentheses, not a call: arguments a and b with an empty
// sequence give the lines "(function (a,b)", "{", "}" and ")". Evaluating it yields the function,
// which still has to be called. The lines are appended to m_source, which is not cleared here.
void Assembler::assemble(Program *program)
{
    QStringList names;
    // The order of the names fixes the position of each argument; emitCall walks the same list of
    // the called program and passes its values by position, so both loops must keep the same order
    // and the same filter.
    for (QObject *object : program->arguments()->objects()) {
        if (auto *argument = qobject_cast<ProgramArgument *>(object))
            names.append(argument->name());
    }
    emitLine(nullptr, QStringLiteral("(function (%1)").arg(names.join(QLatin1Char(','))));
    assembleSequence(program->sequence());
    emitLine(nullptr, QStringLiteral(")"));
}

// Writes a sequence as a block in braces, so that "let" and "const" names made inside it end with
// it. A null sequence writes nothing at all, which emitPopup and emitLogStart rely on for a body
// that is not there; where the grammar needs a block, assembleBlock is used instead.
void Assembler::assembleSequence(Sequence *sequence)
{
    if (!sequence)
        return;
    emitLine(nullptr, QStringLiteral("{"));
    ++m_indent;
    for (int i = 0; i < sequence->size(); ++i) {
        // Objects in the sequence that are not statements are passed over without a trace in the
        // script.
        if (auto *statement = qobject_cast<Statement *>(sequence->get(i)))
            assembleStatement(statement);
    }
    --m_indent;
    // Emitted without a statement, the closing brace is booked in m_lines under the last statement
    // emitted before it, often the last one inside the block.
    emitLine(nullptr, QStringLiteral("}"));
}

// Builds the enum key from the command's text: "WAIT UNTIL" becomes "WAIT_UNTIL" and is looked up
// as "CMD_WAIT_UNTIL". Case is kept, so "wait until" is not found and ok turns false.
Assembler::Command Assembler::commandOf(Statement *statement, bool *ok)
{
    QByteArray key = statement->command().toUtf8();
    key.replace(' ', '_');
    return stringToEnum("CMD_" + key, ok);
}

void Assembler::assembleStatement(Statement *statement)
{
    bool ok = false;
    const Command command = commandOf(statement, &ok);
    // An unknown command and an inactive statement both leave no line in the script, and the
    // statements after them compile as usual. A nested body goes with its inactive statement,
    // since it is reached only through that statement's emit method.
    if (!ok || statement->inactive())
        return;
    switch (command) {
    case CMD_SET:
        emitSet(statement);
        break;
    case CMD_CONTROL:
        emitControl(statement);
        break;
    case CMD_RAMP:
        emitRamp(statement);
        break;
    case CMD_WAIT:
        emitWait(statement);
        break;
    case CMD_WAIT_UNTIL:
        emitWaitUntil(statement);
        break;
    case CMD_CALL:
        emitCall(statement);
        break;
    case CMD_STOP:
        emitStop(statement);
        break;
    case CMD_PRINT:
        emitPrint(statement);
        break;
    case CMD_TIMER_START:
        emitTimerStart(statement);
        break;
    case CMD_TIMER_STOP:
        emitTimerStop(statement);
        break;
    case CMD_TRIGGER_ENABLE:
        emitTriggerEnable(statement);
        break;
    case CMD_TRIGGER_DISABLE:
        emitTriggerDisable(statement);
        break;
    case CMD_IF:
        emitIf(statement);
        break;
    case CMD_WHILE:
        emitWhile(statement);
        break;
    case CMD_RETURN:
        emitReturn(statement);
        break;
    case CMD_VAR:
        emitVar(statement);
        break;
    case CMD_EVAL:
        emitEval(statement);
        break;
    case CMD_BIND:
        emitBind(statement);
        break;
    case CMD_RESET:
        emitReset(statement);
        break;
    case CMD_DEVICE_ACTION:
        emitDeviceAction(statement);
        break;
    case CMD_HTTP:
        emitHttp(statement);
        break;
    case CMD_DOSE:
        emitDose(statement);
        break;
    case CMD_POPUP:
        emitPopup(statement);
        break;
    case CMD_POPUP_TEXT:
        emitLine(statement, QStringLiteral("Automation.cmdPopupText(%1);")
                                  .arg(expression(statement, QStringLiteral("expr"))));
        break;
    case CMD_INPUT:
        emitInput(statement);
        break;
    case CMD_POPUP_SEPARATOR:
        emitLine(statement, QStringLiteral("Automation.cmdPopupSeparator();"));
        break;
    case CMD_POPUP_DASHBOARD:
        // The popup mode goes through integer, so text that is no number is written as 0 and never
        // reaches the script as code.
        emitLine(statement, QStringLiteral("Automation.popupDashboard(%1, %2);")
                                  .arg(string(statement, QStringLiteral("dashboard")),
                                       integer(statement, QStringLiteral("popupMode"))));
        break;
    case CMD_SHOW_DASHBOARD:
        emitLine(statement, QStringLiteral("Automation.showDashboard(%1);")
                                  .arg(string(statement, QStringLiteral("dashboard"))));
        break;
    case CMD_LOG_START:
        emitLogStart(statement);
        break;
    case CMD_LOG_STOP:
        emitLine(statement, QStringLiteral("Automation.cmdLogStop();"));
        break;
    case CMD_LOG_PARAMETER:
        emitLine(statement, QStringLiteral("Automation.cmdLogParameter(%1);")
                                  .arg(expression(statement, QStringLiteral("param"))));
        break;
    case CMD_ANNOTATE_CLEAR:
        emitAnnotateClear(statement);
        break;
    case CMD_ANNOTATE_VERTICAL:
        // The second argument, 0 to 3 over the four annotation commands, is written into the
        // script as the annotation's type. Keys in the first list are left out when blank; keys in
        // the hash fall back to the script text given beside them.
        emitAnnotation(statement, 0, {QStringLiteral("label"), QStringLiteral("x")},
                       {{QStringLiteral("seriesType"), QStringLiteral("0")},
                        {QStringLiteral("timestamp"), QStringLiteral("NOW")}});
        break;
    case CMD_ANNOTATE_HORIZONTAL:
        emitAnnotation(statement, 1, {QStringLiteral("label"), QStringLiteral("y")},
                       {{QStringLiteral("seriesType"), QStringLiteral("0")},
                        {QStringLiteral("timestamp_begin"), QStringLiteral("NOW")},
                        {QStringLiteral("timestamp_end"), QStringLiteral("NOW")}});
        break;
    case CMD_ANNOTATE_LINE:
        emitAnnotation(statement, 2,
                       {QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"),
                        QStringLiteral("y2")},
                       {{QStringLiteral("seriesType"), QStringLiteral("0")},
                        {QStringLiteral("timestamp_begin"), QStringLiteral("NOW")},
                        {QStringLiteral("timestamp_end"), QStringLiteral("NOW")}});
        break;
    case CMD_ANNOTATE_POINT:
        emitAnnotation(statement, 3,
                       {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("label"),
                        QStringLiteral("pointStyle")},
                       {{QStringLiteral("seriesType"), QStringLiteral("0")},
                        {QStringLiteral("timestamp"), QStringLiteral("NOW")}});
        break;
    case CMD_REPORT_DATA:
        emitReportData(statement);
        break;
    case CMD_REPORT_TITLE:
        emitLine(statement, QStringLiteral("Automation.reportTitle(%1);")
                                  .arg(expression(statement, QStringLiteral("value"))));
        break;
    case CMD_REPORT_GRAPH:
        emitReportGraph(statement);
        break;
    case CMD_REPORT_IMAGE:
        emitReportImage(statement);
        break;
    case CMD_REPORT_CLEAR:
        emitLine(statement, QStringLiteral("Automation.reportClear();"));
        break;
    case CMD_REPORT_TABLE:
        emitReportTable(statement);
        break;
    case CMD_REPORT_TEMPLATE:
        emitReportTemplate(statement);
        break;
    case CMD_REPORT_SAVE:
        emitReportSave(statement);
        break;
    case CMD_AUDIT_EVENT:
        emitAuditEvent(statement);
        break;
    case CMD_BUBBLEPOINT:
        emitBubblepoint(statement);
        break;
    case CMD_SEARCH:
        emitSearch(statement);
        break;
    case CMD_TABLE_INSERT:
        emitTableInsert(statement);
        break;
    case CMD_TABLE_SELECT:
        emitTableSelect(statement);
        break;
    case CMD_TABLE_UPDATE:
        emitTableUpdate(statement);
        break;
    case CMD_TABLE_DELETE:
        emitTableDelete(statement);
        break;
    case CMD_TABLE_CLEAR:
        emitLine(statement, QStringLiteral("$tables[%1].clear();")
                                  .arg(string(statement, QStringLiteral("table"))));
        break;
    case CMD_TABLE_SAVE:
        emitTableSave(statement);
        break;
    case CMD_TABLE_LOAD:
        emitTableLoad(statement);
        break;
    // Reached when the key exists in the enum but has no case above, so a command added to the
    // enum alone is reported here and compiles to nothing.
    default:
        qWarning() << "Unknown statement" << command;
        break;
    }
}

// Returns a copy of the script in which each recorded secret is replaced by the literal "***",
// quotes included, so that the expression 'abc' becomes "***" and the line still reads as script.
// m_source keeps the real texts. A secret that spans a line break shortens the copy, so m_lines
// matches m_source and not necessarily this text.
QString Assembler::loggableSource() const
{
    QString source = m_source;
    // Longest first: a secret that holds another is masked whole.
    QStringList secrets = m_secretTexts;
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets))
        source.replace(secret, QStringLiteral("\"***\""));
    return source;
}

// Appends one piece of script at the current indentation and adds one entry to m_lines for each
// script line it fills. Text written to m_source in any other way would shift the table against
// the script. Only the first line of a longer text is indented.
void Assembler::emitLine(Statement *statement, const QString &text)
{
    m_source += QString(2 * m_indent, QLatin1Char(' '));
    m_source += text;
    m_source += QLatin1Char('\n');
    // A null statement leaves m_current alone, so braces count as part of the statement emitted
    // before them. Methods that resume after a nested body pass their own statement again, which
    // points the following lines back at it.
    if (statement)
        m_current = statement;
    // The script engine numbers lines at every line terminator of JavaScript, not only at line
    // feeds: the table counts the same ones, or errors after a lone carriage return or a
    // U+2028 in a user's text would name the wrong statement.
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case '\n':
        case 0x2028:
        case 0x2029:
            ++lines;
            break;
        case '\r':
            // CR LF is one terminator, also when the LF is the one appended above.
            if (i + 1 < text.size() && text.at(i + 1) != QLatin1Char('\n'))
                ++lines;
            break;
        default:
            break;
        }
    }
    // Entry n belongs to script line n + 1. A text "a\nb" fills two lines and adds two entries for
    // the same statement. The QPointer turns null when its statement is deleted, so an entry has
    // to be tested before use.
    for (qsizetype i = 0; i < lines; ++i)
        m_lines.append(QPointer<Statement>(m_current));
}

// Makes names for the script's own constants from one counter shared by all prefixes, written in
// base 36: counter 0 gives "__result0", 35 gives "__resultz" and 36 gives "__result10". The suffix
// is never empty, so these names cannot clash with the "__result" and "__value" parameters in the
// popup handlers.
QString Assembler::uniqueName(const QString &prefix)
{
    return QStringLiteral("__") + prefix + QString::number(m_nameCounter++, 36);
}

// Finds the key by binary search in the enum's meta data, which lists the keys in the order of
// their declaration. Command must therefore be declared in ascending byte order of its names,
// where an underscore sorts after the capital letters; a key out of order may not be found
// although it exists.
Assembler::Command Assembler::stringToEnum(const QByteArray &key, bool *ok)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Command>();
    int low = 0;
    int high = metaEnum.keyCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        // The whole key: a C string comparison would end at a NUL, and "IF\0x" would be IF.
        const int order = QByteArrayView(metaEnum.key(middle)).compare(key);
        if (order == 0) {
            if (ok)
                *ok = true;
            return Command(metaEnum.value(middle));
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // A caller that passes ok handles the failure itself and no warning is logged. Without ok the
    // returned Command(0) cannot be told from a real match, hence the warning.
    if (ok)
        *ok = false;
    else
        qWarning().noquote() << "zel::Assembler::stringToEnum" << "Key" << key
                             << "not found in enum" << metaEnum.enumName();
    return Command(0);
}

// Gives the parameter as the user typed it, with no escaping and no check. A parameter that holds
// nothing gives an empty string, so a blank and an absent parameter look alike from here on.
QString Assembler::raw(Statement *statement, const QString &key)
{
    return statement->parameter(key).toString();
}

static bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// True when a line comment may run to the end of the text: it would swallow whatever the
// generated line puts after the expression (a closing parenthesis, the rest of a call). Quoted
// strings on the last line are skipped, so "'http://h/' + x" stays as it is; wherever the scan
// could be wrong (after a slash that may open a regular expression, with a template literal or a
// string continued over a line break), any "//" counts, and the line break that then closes it is
// harmless.
static bool mayEndInLineComment(const QString &text)
{
    // Only the last line matters, because a line break ends a line comment on any earlier one.
    // start becomes the index just after the last terminator, or stays 0 for text of one line.
    qsizetype start = 0;
    bool unsure = text.contains(QLatin1Char('`'));
    for (qsizetype i = text.size(); i > 0; --i) {
        if (isLineTerminator(text.at(i - 1).unicode())) {
            start = i;
            break;
        }
    }
    // A backslash right before a line terminator continues a string over the break, so the last
    // line may begin inside a string and the quotes on it cannot be paired reliably.
    for (qsizetype i = 1; i < text.size() && !unsure; ++i)
        unsure = text.at(i - 1) == QLatin1Char('\\') && isLineTerminator(text.at(i).unicode());
    const QStringView line = QStringView(text).sliced(start);
    if (unsure)
        return line.contains(QLatin1String("//"));
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Skips a quoted string up to its closing quote. A backslash advances by two, so the
        // escaped quote in 'it\'s' does not end the string early; i then rests on the closing
        // quote and the loop steps past it.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < line.size() && line.at(j) != c)
                j += line.at(j) == QLatin1Char('\\') ? 2 : 1;
            // The quote never closes on this line, so the pairing was wrong or the text is broken;
            // the cautious answer costs one extra line break.
            if (j >= line.size())
                return true;
            i = j;
        } else if (c == QLatin1Char('/')) {
            const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
            if (next == QLatin1Char('/'))
                return true;
            if (next == QLatin1Char('*')) {
                const qsizetype close = line.indexOf(QLatin1String("*/"), i + 2);
                if (close < 0)
                    return true;
                i = close + 1;
            } else {
                // A single slash may be a division or open a regular expression, and the scan does
                // not tell them apart. From here the mere presence of "//" decides: "a / 2 //
                // half" gives true, "a / 2" gives false.
                return line.sliced(i).contains(QLatin1String("//"));
            }
        }
    }
    return false;
}

// Appends a line break when the text may end in a line comment: "x // note" would otherwise turn
// the ");" that follows it into part of the comment. Other text is returned unchanged.
static QString withLineCommentClosed(const QString &text)
{
    return mayEndInLineComment(text) ? text + QLatin1Char('\n') : text;
}

// Prepares typed text for a place where exactly one expression is expected, such as an argument of
// a call. Empty text becomes "undefined", which keeps the later arguments in their positions.
QString Assembler::toExpression(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("undefined");
    // Brackets keep a comma from splitting one argument into two: "a, b" becomes "(a, b)", a
    // single expression whose value is b. A comma inside a string or a nested call brings brackets
    // too, which changes nothing in the value.
    const bool comma = text.contains(QLatin1Char(','));
    if (!mayEndInLineComment(text))
        return comma ? QLatin1Char('(') + text + QLatin1Char(')') : text;
    // The line break must come before the closing bracket, or the comment would swallow that
    // bracket: "a, b // note" becomes "(a, b // note", a line break and ")".
    return comma ? QLatin1Char('(') + text + QStringLiteral("\n)") : text + QLatin1Char('\n');
}

QString Assembler::expression(Statement *statement, const QString &key)
{
    return toExpression(raw(statement, key));
}

// Text for the left side of an assignment. It gets neither the brackets nor the "undefined" of
// toExpression, as neither would do for a name being declared or assigned. Callers test isEmpty
// first, because empty text would leave nothing in front of the equals sign.
QString Assembler::target(Statement *statement, const QString &key)
{
    return withLineCommentClosed(raw(statement, key));
}

// The comparison is made on the finished expression, so the word "undefined" typed by the user
// selects the fallback just as empty text does. The fallback is script text and is inserted as it
// stands.
QString Assembler::expressionOr(Statement *statement, const QString &key, const QString &fallback)
{
    const QString text = expression(statement, key);
    return text == QLatin1String("undefined") ? fallback : text;
}

// Escapes text for a script string literal closed by quote: no name can end the literal early,
// and the control characters the script engine refuses raw are written as escapes.
static void appendEscaped(QString &out, const QString &text, QChar quote)
{
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        // Only the quote that closes the literal is escaped; inside double quotes a single quote
        // stays as typed, and the other way round.
        if (c == quote) {
            out += QLatin1Char('\\');
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        // The script engine refuses these two raw inside a string literal.
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[c.unicode() >> 4]);
                out += QLatin1Char(hex[c.unicode() & 0xf]);
            } else {
                out += c;
            }
            break;
        }
    }
}

QString Assembler::toStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    appendEscaped(out, text, QLatin1Char('"'));
    out += QLatin1Char('"');
    return out;
}

// The parameter as text, never as code: what the user typed is quoted and escaped, so p1 arrives
// in the script as the string "p1" and not as the value of p1. Empty text gives the empty literal.
QString Assembler::string(Statement *statement, const QString &key)
{
    return toStringLiteral(raw(statement, key));
}

// Converts while compiling and writes the number back, so the result is made of digits with at
// most a minus sign. Missing or unreadable values become 0.
QString Assembler::integer(Statement *statement, const QString &key)
{
    bool ok = false;
    const int value = statement->parameter(key).toInt(&ok);
    return QString::number(ok ? value : 0);
}

// Decides the truth while compiling, by the type the parameter is stored as: a missing value is
// false and a number is true unless it is zero. The result is one of the two script words, so
// emitCall can compare it as text.
QString Assembler::boolean(Statement *statement, const QString &key)
{
    const QVariant value = statement->parameter(key);
    bool truth = false;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        truth = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        truth = value.toDouble() != 0.0;
        break;
    // Any other type is judged by its text: empty, "0" and "false" in any case are false,
    // everything else is true. The match is exact, so the text "0.0" counts as true although the
    // number 0.0 does not.
    default: {
        const QString text = value.toString();
        truth = !(text.isEmpty() || text == QLatin1String("0")
                  || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
        break;
    }
    }
    return truth ? QStringLiteral("true") : QStringLiteral("false");
}

// Blank means empty after trimming, so a parameter of spaces alone counts as not given. This is
// wider than the test in toExpression, which looks for text of no length.
bool Assembler::isEmpty(Statement *statement, const QString &key)
{
    return raw(statement, key).trimmed().isEmpty();
}

// Returns null when the parameter holds no object or one that is not a Sequence. Callers pass the
// result to assembleSequence or assembleBlock, which both accept null.
Sequence *Assembler::body(Statement *statement, const QString &key)
{
    return qobject_cast<Sequence *>(Statement::heldObject(statement->parameter(key)));
}

// Builds the run-time test that tells a parameter object from an ordinary script variable. typeof
// comes first because it does not throw for a name that was never declared, and && then skips the
// call. The expression is inserted twice and so evaluated twice.
QString Assembler::parameterTest(Statement *statement, const QString &key)
{
    return QStringLiteral("typeof(%1) !== 'undefined' && Core.isParameter(%1)")
            .arg(expression(statement, key));
}

// Adds the entry as script code. A blank parameter takes the fallback, also as code; with no
// fallback the key is left out of the literal altogether, so the receiver sees no such property
// instead of one set to undefined.
void Assembler::ObjectLiteral::putExpression(Statement *statement, const QString &key,
                                             const QString &fallback)
{
    if (!isEmpty(statement, key))
        put(key, expression(statement, key));
    else if (!fallback.isEmpty())
        put(key, fallback);
}

// Works like putExpression, but the value arrives as quoted text. The fallback is plain text and
// is quoted here, so callers must not quote it themselves.
void Assembler::ObjectLiteral::putString(Statement *statement, const QString &key,
                                         const QString &fallback)
{
    if (!isEmpty(statement, key))
        put(key, string(statement, key));
    else if (!fallback.isEmpty())
        put(key, toStringLiteral(fallback));
}

// Annotations and the bubblepoint analysis share these four style entries, and each is present
// whether the user filled it or not. The colour is quoted as a string; the other three are
// expressions that may refer to script variables.
void Assembler::ObjectLiteral::putStyleDefaults(Statement *statement)
{
    putExpression(statement, QStringLiteral("styleValid"), QStringLiteral("false"));
    putExpression(statement, QStringLiteral("styleLineWidth"), QStringLiteral("1.5"));
    putString(statement, QStringLiteral("styleColor"), QStringLiteral("black"));
    putExpression(statement, QStringLiteral("styleDashed"), QStringLiteral("false"));
}

// A blank parameter adds no entry, where boolean alone would write false. The receiver can thus
// tell "not set" from "switched off".
void Assembler::ObjectLiteral::putBoolean(Statement *statement, const QString &key)
{
    if (!isEmpty(statement, key))
        put(key, boolean(statement, key));
}

// Keys are quoted, so names with spaces or dashes work as property names; values go in unchanged
// because the put methods have already made script text of them. Without entries the result is
// "{}".
QString Assembler::ObjectLiteral::text() const
{
    QStringList entries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        entries.append(toStringLiteral(it.key()) + QLatin1String(": ") + it.value());
    return QLatin1Char('{') + entries.join(QLatin1String(", ")) + QLatin1Char('}');
}

// Formats are filled in one pass (QString::arg with several arguments), so that a user's text
// holding "%1" or "%2" is never filled again.

void Assembler::emitSet(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    // The comma operator gives its last operand: "1,5" typed as one and a half would write 5.
    const QString value = raw(s, QStringLiteral("expr"));
    // A refused SET writes no line into the script. It is recorded in m_refusals together with its
    // statement, so that a reader of that list can point to the place, and the rest of the program
    // is still assembled.
    if (NumberReader::isCommaSequence(value)) {
        m_refusals.append({s, QStringLiteral("SET %1: %2").arg(raw(s, QStringLiteral("param")),
                                                               NumberReader::refusal(value))});
        return;
    }
    emitLine(s, QStringLiteral("%1 = %2;")
                        .arg(target(s, QStringLiteral("param")), expression(s, QStringLiteral("expr"))));
}

// The mode picks the constant passed to Automation.control, and only SETPOINT carries a value. A
// mode other than the three named here writes nothing.
void Assembler::emitControl(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    const QString mode = raw(s, QStringLiteral("mode"));
    const QString param = expression(s, QStringLiteral("param"));
    if (mode == QLatin1String("SETPOINT")) {
        emitLine(s, QStringLiteral("Automation.control(%1, Controller.Setpoint, %2);")
                            .arg(param, expression(s, QStringLiteral("expr"))));
    } else if (mode == QLatin1String("IDLE")) {
        emitLine(s, QStringLiteral("Automation.control(%1, Controller.Idle);").arg(param));
    } else if (mode == QLatin1String("SAFE")) {
        emitLine(s, QStringLiteral("Automation.control(%1, Controller.Safe);").arg(param));
    }
}

void Assembler::emitRamp(Statement *s)
{
    emitLine(s, QStringLiteral("Automation.controlRamp(%1, %2, %3, %4, %5);")
                        .arg(expression(s, QStringLiteral("param")),
                             expression(s, QStringLiteral("from")),
                             expression(s, QStringLiteral("to")),
                             expression(s, QStringLiteral("step")),
                             expression(s, QStringLiteral("duration"))));
}

void Assembler::emitWait(Statement *s)
{
    emitLine(s, QStringLiteral("Automation.wait(%1);").arg(expression(s, QStringLiteral("expr"))));
}

void Assembler::emitWaitUntil(Statement *s)
{
    // The condition is wrapped in an arrow function, so waitUntil receives something it can
    // evaluate again while waiting; a bare expression would be computed once, before the call.
    // Number turns an object with a valueOf, such as a timer made by emitTimerStart, into its
    // number.
    emitLine(s, QStringLiteral("Automation.waitUntil(() => Number(%1), %2);")
                        .arg(expression(s, QStringLiteral("expr")),
                             expression(s, QStringLiteral("timeout"))));
}

// The call's argument list is fixed while compiling, from the arguments the called program has at
// that moment. A later change to those arguments calls for assembling the caller again.
void Assembler::emitCall(Statement *s)
{
    if (isEmpty(s, QStringLiteral("program")))
        return;
    QStringList pieces;
    Program *called = m_processManager
            ? m_processManager->getProgram(raw(s, QStringLiteral("program")))
            : nullptr;
    // A program that is not found still gets its call, with an empty list, so the question of what
    // happens is left to run time.
    if (called) {
        for (QObject *object : called->arguments()->objects()) {
            auto *argument = qobject_cast<ProgramArgument *>(object);
            if (!argument)
                continue;
            // Values are stored under "arg_" plus the argument's name. An empty one takes the
            // argument's default: with default 5 and nothing typed, the piece becomes
            // "ValueOf(5)". An argument passed by reference goes in without ValueOf, so the called
            // program receives the object itself.
            QString value = raw(s, QStringLiteral("arg_") + argument->name());
            if (value.isEmpty())
                value = argument->defaultValue();
            value = toExpression(value);
            pieces.append(argument->passByReference() ? value
                                                      : QStringLiteral("ValueOf(%1)").arg(value));
        }
    }
    // The second argument of run is the opposite of async: true for a call whose result is used
    // below, false for one that is only started.
    const bool async = boolean(s, QStringLiteral("async")) == QLatin1String("true");
    const QString call = QStringLiteral("Automation.run(%1, %2, [%3])")
                                 .arg(string(s, QStringLiteral("program")),
                                      async ? QStringLiteral("false") : QStringLiteral("true"),
                                      pieces.join(QLatin1Char(',')));
    // An asynchronous call ends here, so its return_result and return_exception targets are not
    // assigned.
    if (async) {
        emitLine(s, call + QLatin1Char(';'));
        return;
    }
    // The outcome is held in a constant because both targets may be filled from it; writing the
    // call into each assignment would run the program twice. The name differs for each call, so
    // several calls can stand in one block.
    const QString name = uniqueName(QStringLiteral("result"));
    emitLine(s, QStringLiteral("const %1 = %2;").arg(name, call));
    if (!isEmpty(s, QStringLiteral("return_result"))) {
        emitLine(s, QStringLiteral("%1 = %2.result;")
                            .arg(target(s, QStringLiteral("return_result")), name));
    }
    if (!isEmpty(s, QStringLiteral("return_exception"))) {
        emitLine(s, QStringLiteral("%1 = %2.exception;")
                            .arg(target(s, QStringLiteral("return_exception")), name));
    }
}

void Assembler::emitStop(Statement *s)
{
    const QString what = raw(s, QStringLiteral("what"));
    const QString reason = expression(s, QStringLiteral("reason"));
    QString format;
    if (what == QLatin1String("other_programs"))
        format = QStringLiteral("Automation.stopOtherPrograms(%1);");
    else if (what == QLatin1String("callers"))
        format = QStringLiteral("Automation.stopCallers(%1);");
    else if (what == QLatin1String("program"))
        format = QStringLiteral("Automation.stop(%1);");
    else if (what == QLatin1String("all_programs"))
        format = QStringLiteral("Automation.stopAllPrograms(%1);");
    // An unknown choice leaves format empty and the statement compiles to nothing, rather than to
    // a stop of some other scope.
    if (!format.isEmpty())
        emitLine(s, format.arg(reason));
}

void Assembler::emitPrint(Statement *s)
{
    if (isEmpty(s, QStringLiteral("expr")))
        return;
    ObjectLiteral options;
    // The options literal is passed even when it is empty; "{}" keeps print at two arguments. The
    // key is added only when an event parameter was named.
    if (!isEmpty(s, QStringLiteral("event_param")))
        options.put(QStringLiteral("event_param"), expression(s, QStringLiteral("event_param")));
    emitLine(s, QStringLiteral("Automation.print(%1, %2);")
                        .arg(expression(s, QStringLiteral("expr")), options.text()));
}

// Writes a choice made at run time. A parameter has its timer started through Automation; any
// other variable is replaced by an object that acts as a timer. Its valueOf and toString let it be
// used directly in arithmetic and in text.
void Assembler::emitTimerStart(Statement *s)
{
    const QString param = expression(s, QStringLiteral("param"));
    emitLine(s, QStringLiteral("if(%1) {").arg(parameterTest(s, QStringLiteral("param"))));
    emitLine(s, QStringLiteral("  Automation.startTimer(%1)").arg(param));
    emitLine(s, QStringLiteral("} else {"));
    emitLine(s, QStringLiteral("  %1 = { startTime: NOW,").arg(param));
    emitLine(s, QStringLiteral("         stopTime: 0.0,"));
    emitLine(s, QStringLiteral("         valueOf() { return this.value },"));
    emitLine(s, QStringLiteral("         toString() { return String(this.value) },"));
    // A stopTime of 0 means the timer is still running. With startTime 100 the value is 30 when
    // NOW is 130; once stopTime is set to 150 the value stays at 50 however far NOW moves on.
    emitLine(s, QStringLiteral("         get value() { return this.stopTime ? this.stopTime - "
                               "this.startTime : NOW - this.startTime } }"));
    emitLine(s, QStringLiteral("}"));
}

void Assembler::emitTimerStop(Statement *s)
{
    const QString param = expression(s, QStringLiteral("param"));
    emitLine(s, QStringLiteral("if(%1) {").arg(parameterTest(s, QStringLiteral("param"))));
    emitLine(s, QStringLiteral("  Automation.stopTimer(%1)").arg(param));
    // Only a timer whose stopTime is still 0 is stopped, so a second stop keeps the first time.
    // The strict comparison relies on emitTimerStart having set the field to the number 0.
    emitLine(s, QStringLiteral("} else if(%1.stopTime === 0.0) {").arg(param));
    emitLine(s, QStringLiteral("  %1.stopTime = NOW").arg(param));
    emitLine(s, QStringLiteral("}"));
}

// Timeout and ProgramEnd each have their own call; every other scope, blank included, falls
// through to the plain enableTrigger, which gets neither a timeout nor a program end.
void Assembler::emitTriggerEnable(Statement *s)
{
    const QString scope = raw(s, QStringLiteral("scope"));
    const QString trigger = string(s, QStringLiteral("trigger"));
    if (scope == QLatin1String("Timeout")) {
        emitLine(s, QStringLiteral("Automation.enableTriggerTimeout(%1, %2);")
                            .arg(trigger, expression(s, QStringLiteral("timeout"))));
    } else if (scope == QLatin1String("ProgramEnd")) {
        emitLine(s, QStringLiteral("Automation.enableTriggerUntilProgramEnd(%1);").arg(trigger));
    } else {
        emitLine(s, QStringLiteral("Automation.enableTrigger(%1);").arg(trigger));
    }
}

void Assembler::emitTriggerDisable(Statement *s)
{
    emitLine(s, QStringLiteral("Automation.disableTrigger(%1);")
                        .arg(string(s, QStringLiteral("trigger"))));
}

void Assembler::assembleBlock(Sequence *sequence)
{
    if (sequence) {
        assembleSequence(sequence);
        return;
    }
    // Without a block the statement after an "if" or "while" would become its body.
    emitLine(nullptr, QStringLiteral("{"));
    emitLine(nullptr, QStringLiteral("}"));
}

// The stored count says how many branches the statement is meant to have, and the parameters say
// which ones exist. The smaller of the two views decides how many emitIf writes.
int Assembler::elseIfCount(Statement *s)
{
    const int count = integer(s, QStringLiteral("elseif_count")).toInt();
    if (count <= 0)
        return 0;
    // A count beyond the branches the statement holds gives nothing but empty branches; the
    // highest branch present bounds it, so a damaged count cannot make the compile endless.
    static const QRegularExpression key(QStringLiteral("^elseif_(\\d+)_(cond|seq)$"));
    int present = 0;
    for (auto it = s->parameterHash().cbegin(); it != s->parameterHash().cend(); ++it) {
        const QRegularExpressionMatch match = key.match(it.key());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        // An index too large for int fails to convert and is ignored, as is one at or above the
        // count. With a count of 5 and keys for branches 0 and 2 the result is 3: branch 1 is
        // still written, with the condition Number(undefined), which is NaN and never taken.
        const int index = match.captured(1).toInt(&ok);
        if (ok && index < count)
            present = std::max(present, index + 1);
    }
    return present;
}

void Assembler::emitIf(Statement *s)
{
    // Number makes the test depend on the value. A JavaScript object is true by itself, so a timer
    // or bound variable standing at 0 would otherwise pass as true.
    emitLine(s, QStringLiteral("if(Number(%1))").arg(expression(s, QStringLiteral("expr"))));
    assembleBlock(body(s, QStringLiteral("then")));
    const int count = elseIfCount(s);
    for (int i = 0; i < count; ++i) {
        const QString branch = QStringLiteral("elseif_") + QString::number(i);
        // Passing s again books this line under the IF statement; after the nested body m_current
        // points to a statement inside it. An error in this condition is then reported at the IF.
        emitLine(s, QStringLiteral("else if(Number(%1))")
                            .arg(expression(s, branch + QStringLiteral("_cond"))));
        assembleBlock(body(s, branch + QStringLiteral("_seq")));
    }
    Sequence *otherwise = body(s, QStringLiteral("else"));
    // An "else" that is absent or has no entries is left out completely. "then" has no such
    // shortcut, because an "else" after it needs a block in front.
    if (otherwise && otherwise->size() > 0) {
        emitLine(s, QStringLiteral("else"));
        assembleSequence(otherwise);
    }
}

void Assembler::emitWhile(Statement *s)
{
    emitLine(s, QStringLiteral("while(Number(%1))").arg(expression(s, QStringLiteral("expr"))));
    assembleBlock(body(s, QStringLiteral("body")));
}

void Assembler::emitReturn(Statement *s)
{
    emitLine(s, QStringLiteral("return %1;").arg(expression(s, QStringLiteral("result"))));
}

void Assembler::emitVar(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    // "let" binds the name to the enclosing braces, those written by assembleSequence, so a
    // variable declared in the body of an IF or WHILE is not visible after it. A second
    // declaration of the same name in one block keeps the whole script from compiling.
    emitLine(s, QStringLiteral("let %1 = %2;")
                        .arg(target(s, QStringLiteral("param")), expression(s, QStringLiteral("expr"))));
}

// In both branches the expression is evaluated later, not when the statement runs. A parameter is
// given a function and a frequency; another variable becomes an object whose getter computes the
// value on each read, so the frequency plays no part there.
void Assembler::emitBind(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    const QString param = expression(s, QStringLiteral("param"));
    const QString expr = expression(s, QStringLiteral("expr"));
    emitLine(s, QStringLiteral("if(%1) {").arg(parameterTest(s, QStringLiteral("param"))));
    emitLine(s, QStringLiteral("  Automation.bind(%1, () => ValueOf(%2), %3)")
                        .arg(target(s, QStringLiteral("param")), expr,
                             expression(s, QStringLiteral("frequency"))));
    emitLine(s, QStringLiteral("} else {"));
    emitLine(s, QStringLiteral("  %1 = {").arg(param));
    emitLine(s, QStringLiteral("         valueOf() { return this.value },"));
    emitLine(s, QStringLiteral("         toString() { return String(this.value) },"));
    emitLine(s, QStringLiteral("         get value() { return ValueOf(%1) } }").arg(expr));
    emitLine(s, QStringLiteral("}"));
}

void Assembler::emitReset(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    static const QHash<QString, QString> methods = {
        {QStringLiteral("ALL"), QStringLiteral("resetAll")},
        {QStringLiteral("FILTER"), QStringLiteral("resetFilter")},
        {QStringLiteral("BINDING"), QStringLiteral("resetBinding")},
        {QStringLiteral("VALUE"), QStringLiteral("resetValue")},
    };
    // value gives an empty string for a mode that is not in the table, and the statement then
    // writes nothing.
    const QString method = methods.value(raw(s, QStringLiteral("mode")));
    if (method.isEmpty())
        return;
    emitLine(s, QStringLiteral("Automation.%1(%2);")
                        .arg(method, expression(s, QStringLiteral("param"))));
}

// Checks the action against the script type of the device while compiling, to learn the order of
// its arguments and whether it returns something. An unknown device, a device that is not
// scriptable or an unknown action leaves no line in the script.
void Assembler::emitDeviceAction(Statement *s)
{
    NameRegistry *names = nameRegistry();
    if (!names)
        return;
    QObject *object = names->lookup(&DeviceBase::staticMetaObject, raw(s, QStringLiteral("device")));
    auto *scriptable = qobject_cast<DeviceBase *>(object) ? qobject_cast<Scriptable *>(object)
                                                          : nullptr;
    if (!scriptable)
        return;
    // A meta type carries a meta object only for types known to Qt's object system; for others
    // this is null and no method can be looked up.
    const QMetaObject *type = scriptable->scriptType().metaObject();
    if (!type)
        return;
    const QByteArray action = raw(s, QStringLiteral("action")).toUtf8();
    // Counting from 0 includes the methods inherited from base classes. The first method with the
    // name settles the arguments and the return type; further overloads of that name are not
    // looked at.
    for (int i = 0; i < type->methodCount(); ++i) {
        const QMetaMethod method = type->method(i);
        if (method.name() != action)
            continue;
        QStringList arguments;
        // Each value is stored under the C++ name of its parameter, so renaming a parameter in the
        // device's class detaches the values saved in statements, which would then be passed as
        // "undefined".
        for (const QByteArray &name : method.parameterNames())
            arguments.append(expression(s, QStringLiteral("arg_") + QString::fromUtf8(name)));
        // The action has just matched the name of a C++ method, so expression returns it
        // unchanged: it holds no comma, bracket or comment.
        const QString call = QStringLiteral("$devices[%1].%2(%3)")
                                     .arg(string(s, QStringLiteral("device")),
                                          expression(s, QStringLiteral("action")),
                                          arguments.join(QLatin1Char(',')));
        if (method.returnMetaType().id() == QMetaType::Void)
            emitLine(s, call + QLatin1Char(';'));
        else
            emitLine(s, QStringLiteral("%1 = %2;").arg(expression(s, QStringLiteral("result")), call));
        return;
    }
}

// The client and a named header type go inside single quotes: escaped so that no name can end
// the literal early, while ordinary names stay as typed.
static QString singleQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text, QLatin1Char('\''));
    return out;
}

// Writes one call of httpGet or httpPost, then the status and error, then the user's response
// script. The order matters: that script may read response, responseStatus and responseError, so
// all three are assigned before it.
void Assembler::emitHttp(Statement *s)
{
    if (isEmpty(s, QStringLiteral("httpmethod")) || isEmpty(s, QStringLiteral("client")))
        return;
    const QLatin1String none("''");
    // A blank part becomes the empty script literal, which keeps the arguments of the call in
    // place and, for a blank response, leaves a harmless expression as the last line.
    auto orNone = [&](const QString &key) {
        return isEmpty(s, key) ? QString(none) : raw(s, key);
    };
    // Line feeds are removed first and the possible line comment is closed afterwards; the other
    // way round the closing line break would be removed again.
    const QString body
            = withLineCommentClosed(orNone(QStringLiteral("body")).remove(QLatin1Char('\n')));
    const QString response = orNone(QStringLiteral("response"));
    const QString url = withLineCommentClosed(orNone(QStringLiteral("url")));
    const QString httpMethod = raw(s, QStringLiteral("httpmethod"));
    QString method;
    if (httpMethod == QLatin1String("GET")) {
        method = QStringLiteral("httpGet");
    } else if (httpMethod == QLatin1String("POST")) {
        method = QStringLiteral("httpPost");
    } else {
        // An older or edited file may hold another method: that statement does nothing, the
        // rest of the program still runs.
        qWarning() << "HTTP statement of client" << raw(s, QStringLiteral("client"))
                   << "with unknown method" << httpMethod << "compiled to nothing";
        return;
    }
    const QString client = singleQuoted(raw(s, QStringLiteral("client")));
    if (raw(s, QStringLiteral("headerType")) == QLatin1String("Custom")) {
        // A line feed may not stand inside a quoted script string. U+001C takes its place, so a
        // header typed over several lines stays one literal. As with the body, the comment is
        // closed after the replacement.
        const QString header = withLineCommentClosed(
                orNone(QStringLiteral("customHeader")).replace(QLatin1Char('\n'), QChar(0x1c)));
        // The recorded text must be exactly the one put into the line below, or loggableSource
        // would not find it. A blank header is not recorded: its placeholder, two single quotes,
        // would make loggableSource mask every empty literal in the script.
        if (!isEmpty(s, QStringLiteral("customHeader"))) {
            m_secretTexts.append(header);
            addSecretText(header);
        }
        emitLine(s, QStringLiteral("response = Automation.%1('%2',%3,%4,%5);")
                            .arg(method, client, url, header, body));
    } else {
        // Inside quotes already: an empty type is the empty name, not a literal of quotes,
        // which would end the string early and break the whole program.
        const QString headerType = isEmpty(s, QStringLiteral("headerType"))
                ? QString()
                : singleQuoted(raw(s, QStringLiteral("headerType")));
        const QString content = withLineCommentClosed(orNone(QStringLiteral("headerContent")));
        if (!isEmpty(s, QStringLiteral("headerContent"))) {
            m_secretTexts.append(content);
            addSecretText(content);
        }
        // This form has one argument more than the custom one: the type as a quoted name and its
        // content as an expression, where a custom header is a single expression.
        emitLine(s, QStringLiteral("response = Automation.%1('%2',%3,'%4',%5,%6);")
                            .arg(method, client, url, headerType, content, body));
    }
    // Beside the body, so that a script learns of a failure without parsing an empty one.
    emitLine(s, QStringLiteral("responseStatus = Automation.httpStatus(); "
                               "responseError = Automation.httpError();"));
    emitLine(s, response);
}

void Assembler::emitDose(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    emitLine(s, QStringLiteral("Automation.resetAccumulator(%1);")
                        .arg(expression(s, QStringLiteral("param"))));
}

void Assembler::emitEval(Statement *s)
{
    // The script goes in as typed, possibly over many lines, and emitLine books each of them under
    // this statement. A line comment at the end needs no care, since emitLine adds a line break
    // and nothing else follows on that line.
    emitLine(s, raw(s, QStringLiteral("script")));
}

// Popups: the popup is built between enter and leave and shown, with the run waiting for it,
// inside the leave call.

void Assembler::emitPopup(Statement *s)
{
    emitLine(s, QStringLiteral("Automation.cmdPopupEnter();"));
    emitLine(s, QStringLiteral("Automation.popupSetMode(%1);")
                        .arg(integer(s, QStringLiteral("popupMode"))));
    emitLine(s, QStringLiteral("Automation.popupSetTitle(%1);")
                        .arg(string(s, QStringLiteral("title"))));
    // A popup without a severity gets no call at all, which leaves the choice to the popup,
    // whereas mode and title are set each time, as 0 and an empty text when blank.
    if (!isEmpty(s, QStringLiteral("severity"))) {
        emitLine(s, QStringLiteral("Automation.popupSetSeverity(%1);")
                            .arg(string(s, QStringLiteral("severity"))));
    }
    // The handler has to be installed before the leave call, because the popup is shown inside
    // that call. Without a result target no handler is set.
    if (!isEmpty(s, QStringLiteral("result"))) {
        emitLine(s, QStringLiteral("Automation.popupSetResultHandler((__result) => { %1 = "
                                   "__result });")
                            .arg(target(s, QStringLiteral("result"))));
    }
    // The body's statements run between enter and leave and add to the popup being built. They
    // stand in their own braces, so variables they declare are not visible after the popup; a
    // missing body simply writes nothing here.
    assembleSequence(body(s, QStringLiteral("body")));
    emitLine(s, QStringLiteral("Automation.cmdPopupLeave();"));
}

void Assembler::emitInput(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    // This local name hides the static method target, which is why the calls below are written
    // with Assembler:: in front. It holds the raw text, used as the label.
    const QString target = raw(s, QStringLiteral("param"));
    ObjectLiteral options;
    options.putString(s, QStringLiteral("unit"));
    // Without an expression the field starts from the variable itself. For a parameter p1 with
    // nothing else filled in, the options hold expr as the code p1 and desc as the text "p1".
    options.putExpression(s, QStringLiteral("expr"), Assembler::target(s, QStringLiteral("param")));
    // Added only for an expression the user typed, so the receiver can tell a given default from
    // the variable's own value put in by the line above.
    if (!isEmpty(s, QStringLiteral("expr")))
        options.put(QStringLiteral("expr_is_default"), QStringLiteral("true"));
    options.putExpression(s, QStringLiteral("desc"), toStringLiteral(target));
    options.putBoolean(s, QStringLiteral("readonly"));
    options.putBoolean(s, QStringLiteral("clampInput"));
    options.putExpression(s, QStringLiteral("clampInputMin"));
    options.putExpression(s, QStringLiteral("clampInputMax"));
    options.putBoolean(s, QStringLiteral("clampToZero"));
    // The target appears twice, once as a value and once inside a handler that assigns to it, so
    // it must be something that can stand on the left of an assignment.
    emitLine(s, QStringLiteral("Automation.cmdPopupInput(%1, %2, (__value) => { %1 = __value });")
                        .arg(Assembler::target(s, QStringLiteral("param")), options.text()));
}

// Logging and annotations.

void Assembler::emitLogStart(Statement *s)
{
    // The chosen parameters are logged from the start on: their calls come first.
    assembleSequence(body(s, QStringLiteral("body")));
    emitLine(s, QStringLiteral("Automation.cmdLogStart(%1, %2, %3, %4);")
                        .arg(expression(s, QStringLiteral("expr")),
                             expression(s, QStringLiteral("appendTimestamp")),
                             expression(s, QStringLiteral("includeDefaults")),
                             expression(s, QStringLiteral("logInterval"))));
}

void Assembler::emitAnnotateClear(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    // A blank time becomes NOW, at either end of the range. NOW is script text here and is
    // evaluated when the statement runs, not while compiling.
    emitLine(s, QStringLiteral("History.clearAnnotations(%1, %2, %3);")
                        .arg(expression(s, QStringLiteral("param")),
                             expressionOr(s, QStringLiteral("timestamp_begin"),
                                          QStringLiteral("NOW")),
                             expressionOr(s, QStringLiteral("timestamp_end"),
                                          QStringLiteral("NOW"))));
}

// The four annotation commands differ only in the type number and in their keys. Style entries are
// put in first, then the keys with a fallback, then the plain entries, which are left out when
// blank.
void Assembler::emitAnnotation(Statement *s, int type, const QStringList &entries,
                               const QHash<QString, QString> &defaults)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    ObjectLiteral options;
    options.putStyleDefaults(s);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        options.putExpression(s, it.key(), it.value());
    for (const QString &key : entries)
        options.putExpression(s, key);
    emitLine(s, QStringLiteral("History.annotate(%1, %2, %3);")
                        .arg(expression(s, QStringLiteral("param")), QString::number(type),
                             options.text()));
}

// Reports.

void Assembler::emitReportData(Statement *s)
{
    // The value is passed twice on purpose: first as the text the user typed, then evaluated. "p1
    // * 2" gives reportData("p1 * 2", p1 * 2, ...), so the report has both the source of a number
    // and the number.
    emitLine(s, QStringLiteral("Automation.reportData(%1, %2, %3, %4);")
                        .arg(string(s, QStringLiteral("value")),
                             expression(s, QStringLiteral("value")),
                             string(s, QStringLiteral("description")),
                             string(s, QStringLiteral("table"))));
}

// Shared end of the report statements. result_target decides between an object made for a variable
// and one placed in the report by name. options is a copy, so the entry added below does not reach
// the caller's literal.
void Assembler::emitReportObject(Statement *s, const QString &type, const QString &name,
                                 ObjectLiteral options)
{
    const bool store = raw(s, QStringLiteral("result_target")) == QLatin1String("store");
    if (store && isEmpty(s, QStringLiteral("store_variable"))) {
        // Nothing to store into: the object is made all the same, as the statement shows.
        emitLine(s, QStringLiteral("Automation.createReportObject("));
    } else if (store) {
        emitLine(s, QStringLiteral("%1 = Automation.createReportObject(")
                            .arg(target(s, QStringLiteral("store_variable"))));
    } else {
        emitLine(s, QStringLiteral("Automation.reportNamedObject("));
        // The section name is passed only for an object that goes into the report; an object made
        // for a variable does not get one.
        options.putExpression(s, QStringLiteral("structured_section_name"));
    }
    emitLine(s, QStringLiteral("  '%1',").arg(type));
    // The name arrives as plain text and is quoted here, so callers pass raw and not string, which
    // would quote it twice.
    emitLine(s, QStringLiteral("  %1,").arg(toStringLiteral(name)));
    emitLine(s, QStringLiteral("  %1").arg(options.text()));
    emitLine(s, QStringLiteral(");"));
}

void Assembler::emitReportGraph(Statement *s)
{
    ObjectLiteral options;
    // The option names in the script are the same as the parameter keys of the statement. A blank
    // one is left out, and the default is then up to the receiver. The image and table statements
    // do likewise.
    for (const char *key : {"overrideXAxisWithLogDomain", "width", "aspect_ratio", "title"})
        options.putExpression(s, QString::fromLatin1(key));
    emitReportObject(s, QStringLiteral("TileGraph"), raw(s, QStringLiteral("graph")), options);
}

void Assembler::emitReportImage(Statement *s)
{
    ObjectLiteral options;
    for (const char *key : {"width", "aspect_ratio"})
        options.putExpression(s, QString::fromLatin1(key));
    emitReportObject(s, QStringLiteral("zel::ImageReference"), raw(s, QStringLiteral("image")),
                     options);
}

void Assembler::emitReportTable(Statement *s)
{
    ObjectLiteral options;
    for (const char *key : {"width", "title", "transpose", "header", "keyValue"})
        options.putExpression(s, QString::fromLatin1(key));
    emitReportObject(s, QStringLiteral("zel::Table"), raw(s, QStringLiteral("table")), options);
}

// The template is looked up while compiling, because its own list of arguments says which
// parameters to pass on. If the name is not registered the statement writes nothing.
void Assembler::emitReportTemplate(Statement *s)
{
    NameRegistry *names = nameRegistry();
    const QString name = raw(s, QStringLiteral("template"));
    auto *reportTemplate = names ? qobject_cast<ReportTemplate *>(
                                           names->lookup(&ReportTemplate::staticMetaObject, name))
                                 : nullptr;
    if (!reportTemplate)
        return;
    ObjectLiteral options;
    for (const QString &argument : reportTemplate->arguments()) {
        const QString key = QStringLiteral("arg_") + argument;
        // Only arguments that were filled in are passed, under their plain name without the "arg_"
        // prefix, so the receiver can tell an argument left blank from one that was given.
        if (!isEmpty(s, key))
            options.put(argument, expression(s, key));
    }
    emitReportObject(s, QStringLiteral("zel::ReportTemplate"), name, options);
}

void Assembler::emitReportSave(Statement *s)
{
    ObjectLiteral options;
    for (const char *key : {"footer", "header", "formatJson", "formatPdf", "clearOnSave"})
        options.putExpression(s, QString::fromLatin1(key));
    // The semicolon is already part of the call, so the assignment below adds none. emitSearch is
    // built in the same way.
    const QString call = QStringLiteral("Automation.reportSave(%1, %2);")
                                 .arg(expression(s, QStringLiteral("filename")), options.text());
    if (isEmpty(s, QStringLiteral("error")))
        emitLine(s, call);
    else
        emitLine(s, QStringLiteral("%1 = %2").arg(target(s, QStringLiteral("error")), call));
}

void Assembler::emitAuditEvent(Statement *s)
{
    if (isEmpty(s, QStringLiteral("expr")))
        return;
    emitLine(s, QStringLiteral("$accountManager.logEvent(String(%1));")
                        .arg(expression(s, QStringLiteral("expr"))));
}

// Analysis.

void Assembler::emitBubblepoint(Statement *s)
{
    // The experiment object is held in a constant with a fresh name, so several analyses can stand
    // in one block without declaring the same name twice.
    const QString n = uniqueName(QStringLiteral("bp"));
    // Each setting becomes its own line, such as "__bp0.pctOfBaseline = 10;" for a blank
    // threshold. All of them have to be written before the bubblepoint call, which takes no
    // arguments and works on the object alone.
    auto line = [&](const QString &member, const QString &value) {
        emitLine(s, QStringLiteral("%1.%2 = %3;").arg(n, member, value));
    };
    emitLine(s, QStringLiteral("const %1 = Bubblepoint.newExperiment();").arg(n));
    line(QStringLiteral("xdata"), expression(s, QStringLiteral("pressure")));
    line(QStringLiteral("ydata"), expression(s, QStringLiteral("flow")));
    line(QStringLiteral("result"),
         expressionOr(s, QStringLiteral("model_output"), QStringLiteral("Core.getParameter(0)")));
    line(QStringLiteral("timeBegin"),
         expressionOr(s, QStringLiteral("timeMin"), QStringLiteral("History.logStartTime()")));
    // With both times blank the analysis covers the span from the log's start to its stop, as the
    // script finds them when it runs.
    line(QStringLiteral("timeEnd"),
         expressionOr(s, QStringLiteral("timeMax"), QStringLiteral("History.logStopTime()")));
    line(QStringLiteral("flowSource"),
         expressionOr(s, QStringLiteral("flowSource"), QStringLiteral("0")));
    line(QStringLiteral("pctOfBaseline"),
         expressionOr(s, QStringLiteral("threshold_value"), QStringLiteral("10")));
    // Method and model function are numbers fixed while compiling, and a blank choice becomes 0;
    // the settings above remain expressions evaluated in the run.
    line(QStringLiteral("method"), integer(s, QStringLiteral("method")));
    line(QStringLiteral("function"), integer(s, QStringLiteral("model_function")));
    ObjectLiteral style;
    style.putStyleDefaults(s);
    line(QStringLiteral("style"), style.text());
    emitLine(s, QStringLiteral("%1.bubblepoint();").arg(n));
    // The outcomes are read from the object after the calculation, and each is copied only if the
    // user named a variable for it.
    if (!isEmpty(s, QStringLiteral("model_params"))) {
        emitLine(s, QStringLiteral("%1 = %2.parameters;")
                            .arg(expression(s, QStringLiteral("model_params")), n));
    }
    if (!isEmpty(s, QStringLiteral("result"))) {
        emitLine(s, QStringLiteral("%1 = %2.bp;").arg(expression(s, QStringLiteral("result")), n));
    }
}

void Assembler::emitSearch(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    const QString call = QStringLiteral("History.search(%1, %2, %3, %4, %5);")
                                 .arg(expression(s, QStringLiteral("param")),
                                      expression(s, QStringLiteral("ts_begin")),
                                      expression(s, QStringLiteral("ts_end")),
                                      integer(s, QStringLiteral("comparison")),
                                      expression(s, QStringLiteral("expr")));
    // Without a result name the search runs and its answer is dropped.
    if (isEmpty(s, QStringLiteral("result")))
        emitLine(s, call);
    else
        emitLine(s, QStringLiteral("%1 = %2").arg(target(s, QStringLiteral("result")), call));
}

// Tables: the fields are those of the table registered under the name when compiling.

bool Assembler::tableFields(Statement *s, QStringList *fields) const
{
    // Returns false when there is no registry or no table of that name, and leaves the list
    // untouched. Callers then write nothing, so a statement whose table is not registered at this
    // moment disappears from the script until it is assembled again.
    NameRegistry *names = nameRegistry();
    auto *table = names ? qobject_cast<Table *>(names->lookup(&Table::staticMetaObject,
                                                              raw(s, QStringLiteral("table"))))
                        : nullptr;
    if (!table)
        return false;
    *fields = table->fields();
    return true;
}

// Writes an object literal over several lines, one for each field that was filled in: parameter
// "cond_a" holding p1 gives the line "a": ValueOf(p1), inside the braces. ValueOf takes the value
// instead of the parameter object. The comma after the last entry is valid script.
void Assembler::emitFieldBlock(Statement *s, const QString &prefix, const QString &name,
                               const QStringList &fields)
{
    emitLine(s, QStringLiteral("const %1 = {").arg(name));
    for (const QString &field : fields) {
        // A blank field is left out altogether: it is no condition on that column and no value for
        // it. With all fields blank the constant is an empty object.
        if (isEmpty(s, prefix + field))
            continue;
        emitLine(s, QStringLiteral("  %1: ValueOf(%2),")
                            .arg(toStringLiteral(field), expression(s, prefix + field)));
    }
    emitLine(s, QStringLiteral("};"));
}

void Assembler::emitTableInsert(Statement *s)
{
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    const QString row = uniqueName(QStringLiteral("row"));
    emitFieldBlock(s, QStringLiteral("field_"), row, fields);
    emitLine(s, QStringLiteral("$tables[%1].insert(%2);")
                        .arg(string(s, QStringLiteral("table")), row));
}

// Here the "field_" parameters name variables that receive the columns of the row, while for
// insert and update they hold values to be written. Only the "cond_" parameters therefore go
// through emitFieldBlock.
void Assembler::emitTableSelect(Statement *s)
{
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    const QString cond = uniqueName(QStringLiteral("cond"));
    const QString row = uniqueName(QStringLiteral("row"));
    emitFieldBlock(s, QStringLiteral("cond_"), cond, fields);
    // The place markers follow the order of the arguments, not their order in the text: %3 is the
    // table's name although it appears before %2. Filling all three in one call keeps a marker
    // inside a user's text from being replaced.
    emitLine(s, QStringLiteral("const %1 = $tables[%3].select(%2);")
                        .arg(row, cond, string(s, QStringLiteral("table"))));
    for (const QString &field : std::as_const(fields)) {
        const QString key = QStringLiteral("field_") + field;
        // A column without a target variable is simply not copied; the others are read from the
        // row constant, so the table is searched once however many columns are wanted.
        if (isEmpty(s, key))
            continue;
        emitLine(s, QStringLiteral("%1 = %3[%2];")
                            .arg(expression(s, key), toStringLiteral(field), row));
    }
}

void Assembler::emitTableUpdate(Statement *s)
{
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    const QString cond = uniqueName(QStringLiteral("cond"));
    const QString row = uniqueName(QStringLiteral("row"));
    // Conditions and new values become two separate constants, so one column can appear in both:
    // search for its old value and write a new one.
    emitFieldBlock(s, QStringLiteral("cond_"), cond, fields);
    emitFieldBlock(s, QStringLiteral("field_"), row, fields);
    emitLine(s, QStringLiteral("$tables[%1].update(%2, %3);")
                        .arg(string(s, QStringLiteral("table")), cond, row));
}

void Assembler::emitTableDelete(Statement *s)
{
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    const QString cond = uniqueName(QStringLiteral("cond"));
    emitFieldBlock(s, QStringLiteral("cond_"), cond, fields);
    emitLine(s, QStringLiteral("$tables[%1].remove(%2);")
                        .arg(string(s, QStringLiteral("table")), cond));
}

void Assembler::emitTableSave(Statement *s)
{
    // The fields themselves are not used here or in emitTableLoad; the call only checks that the
    // table is registered.
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    ObjectLiteral options;
    options.putExpression(s, QStringLiteral("append"));
    const QString path = uniqueName(QStringLiteral("path"));
    // The path is worked out at run time, from a file name that may be an expression.
    // emitTableLoad builds it with the same call and extension, so saving and loading under one
    // name use the same rule for the path.
    emitLine(s, QStringLiteral("const %1 = History.makeLogPath(%2, '.csv');")
                        .arg(path, expression(s, QStringLiteral("filename"))));
    emitLine(s, QStringLiteral("$tables[%1].exportCsv(%2, %3);")
                        .arg(string(s, QStringLiteral("table")), path, options.text()));
}

void Assembler::emitTableLoad(Statement *s)
{
    QStringList fields;
    if (!tableFields(s, &fields))
        return;
    const QString path = uniqueName(QStringLiteral("path"));
    emitLine(s, QStringLiteral("const %1 = History.makeLogPath(%2, '.csv');")
                        .arg(path, expression(s, QStringLiteral("filename"))));
    emitLine(s, QStringLiteral("$tables[%1].importCsv(%2, {});")
                        .arg(string(s, QStringLiteral("table")), path));
}

} // namespace zel
