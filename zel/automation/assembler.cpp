#include "zel/automation/assembler.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"

#include "zel/core/devices/devicebase.h"
#include "zel/core/param/scriptable.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QHash>
#include <QMetaEnum>
#include <QMetaMethod>

namespace zel {

Assembler::Assembler(QObject *parent, ProcessManager *pm)
    : QObject(parent)
    , m_processManager(pm)
{
}

NameRegistry *Assembler::nameRegistry() const
{
    return m_processManager ? m_processManager->nameRegistry() : nullptr;
}

void Assembler::assemble(Program *program)
{
    QStringList names;
    for (QObject *object : program->arguments()->objects()) {
        if (auto *argument = qobject_cast<ProgramArgument *>(object))
            names.append(argument->name());
    }
    emitLine(nullptr, QStringLiteral("(function (%1)").arg(names.join(QLatin1Char(','))));
    assembleSequence(program->sequence());
    emitLine(nullptr, QStringLiteral(")"));
}

void Assembler::assembleSequence(Sequence *sequence)
{
    if (!sequence)
        return;
    emitLine(nullptr, QStringLiteral("{"));
    ++m_indent;
    for (int i = 0; i < sequence->size(); ++i) {
        if (auto *statement = qobject_cast<Statement *>(sequence->get(i)))
            assembleStatement(statement);
    }
    --m_indent;
    emitLine(nullptr, QStringLiteral("}"));
}

void Assembler::assembleStatement(Statement *statement)
{
    QByteArray key = statement->command().toUtf8();
    key.replace(' ', '_');
    bool ok = false;
    const Command command = stringToEnum("CMD_" + key, &ok);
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
    default:
        qWarning() << "Unknown statement" << command;
        break;
    }
}

void Assembler::emitLine(Statement *statement, const QString &text)
{
    m_source += QString(2 * m_indent, QLatin1Char(' '));
    m_source += text;
    m_source += QLatin1Char('\n');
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
            if (i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n'))
                ++lines;
            break;
        default:
            break;
        }
    }
    for (qsizetype i = 0; i < lines; ++i)
        m_lines.append(QPointer<Statement>(m_current));
}

QString Assembler::uniqueName(const QString &prefix)
{
    return QStringLiteral("__") + prefix + QString::number(m_nameCounter++, 36);
}

Assembler::Command Assembler::stringToEnum(const QByteArray &key, bool *ok)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Command>();
    int low = 0;
    int high = metaEnum.keyCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = qstrcmp(metaEnum.key(middle), key);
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
    if (ok)
        *ok = false;
    else
        qWarning().noquote() << "zel::Assembler::stringToEnum" << "Key" << key
                             << "not found in enum" << metaEnum.enumName();
    return Command(0);
}

QString Assembler::raw(Statement *statement, const QString &key)
{
    return statement->parameter(key).toString();
}

QString Assembler::toExpression(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("undefined");
    if (text.contains(QLatin1Char(',')))
        return QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

QString Assembler::expression(Statement *statement, const QString &key)
{
    return toExpression(raw(statement, key));
}

QString Assembler::expressionOr(Statement *statement, const QString &key, const QString &fallback)
{
    const QString text = expression(statement, key);
    return text == QLatin1String("undefined") ? fallback : text;
}

QString Assembler::toStringLiteral(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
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
    out += QLatin1Char('"');
    return out;
}

QString Assembler::string(Statement *statement, const QString &key)
{
    return toStringLiteral(raw(statement, key));
}

QString Assembler::integer(Statement *statement, const QString &key)
{
    bool ok = false;
    const int value = statement->parameter(key).toInt(&ok);
    return QString::number(ok ? value : 0);
}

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
    default: {
        const QString text = value.toString();
        truth = !(text.isEmpty() || text == QLatin1String("0")
                  || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
        break;
    }
    }
    return truth ? QStringLiteral("true") : QStringLiteral("false");
}

bool Assembler::isEmpty(Statement *statement, const QString &key)
{
    return raw(statement, key).trimmed().isEmpty();
}

Sequence *Assembler::body(Statement *statement, const QString &key)
{
    return qobject_cast<Sequence *>(Statement::heldObject(statement->parameter(key)));
}

QString Assembler::parameterTest(Statement *statement, const QString &key)
{
    return QStringLiteral("typeof(%1) !== 'undefined' && Core.isParameter(%1)")
            .arg(expression(statement, key));
}

void Assembler::ObjectLiteral::putExpression(Statement *statement, const QString &key,
                                             const QString &fallback)
{
    if (!isEmpty(statement, key))
        put(key, expression(statement, key));
    else if (!fallback.isEmpty())
        put(key, fallback);
}

void Assembler::ObjectLiteral::putString(Statement *statement, const QString &key,
                                         const QString &fallback)
{
    if (!isEmpty(statement, key))
        put(key, string(statement, key));
    else if (!fallback.isEmpty())
        put(key, toStringLiteral(fallback));
}

void Assembler::ObjectLiteral::putBoolean(Statement *statement, const QString &key)
{
    if (!isEmpty(statement, key))
        put(key, boolean(statement, key));
}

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
    emitLine(s, QStringLiteral("%1 = %2;")
                        .arg(raw(s, QStringLiteral("param")), expression(s, QStringLiteral("expr"))));
}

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
    emitLine(s, QStringLiteral("Automation.waitUntil(() => Number(%1), %2);")
                        .arg(expression(s, QStringLiteral("expr")),
                             expression(s, QStringLiteral("timeout"))));
}

void Assembler::emitCall(Statement *s)
{
    if (isEmpty(s, QStringLiteral("program")))
        return;
    QStringList pieces;
    Program *called = m_processManager
            ? m_processManager->getProgram(raw(s, QStringLiteral("program")))
            : nullptr;
    if (called) {
        for (QObject *object : called->arguments()->objects()) {
            auto *argument = qobject_cast<ProgramArgument *>(object);
            if (!argument)
                continue;
            QString value = raw(s, QStringLiteral("arg_") + argument->name());
            if (value.isEmpty())
                value = argument->defaultValue();
            value = toExpression(value);
            pieces.append(argument->passByReference() ? value
                                                      : QStringLiteral("ValueOf(%1)").arg(value));
        }
    }
    const bool async = boolean(s, QStringLiteral("async")) == QLatin1String("true");
    const QString call = QStringLiteral("Automation.run(%1, %2, [%3])")
                                 .arg(string(s, QStringLiteral("program")),
                                      async ? QStringLiteral("false") : QStringLiteral("true"),
                                      pieces.join(QLatin1Char(',')));
    if (async) {
        emitLine(s, call + QLatin1Char(';'));
        return;
    }
    const QString name = uniqueName(QStringLiteral("result"));
    emitLine(s, QStringLiteral("const %1 = %2;").arg(name, call));
    if (!isEmpty(s, QStringLiteral("return_result"))) {
        emitLine(s, QStringLiteral("%1 = %2.result;")
                            .arg(raw(s, QStringLiteral("return_result")), name));
    }
    if (!isEmpty(s, QStringLiteral("return_exception"))) {
        emitLine(s, QStringLiteral("%1 = %2.exception;")
                            .arg(raw(s, QStringLiteral("return_exception")), name));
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
    if (!format.isEmpty())
        emitLine(s, format.arg(reason));
}

void Assembler::emitPrint(Statement *s)
{
    if (isEmpty(s, QStringLiteral("expr")))
        return;
    ObjectLiteral options;
    if (!isEmpty(s, QStringLiteral("event_param")))
        options.put(QStringLiteral("event_param"), expression(s, QStringLiteral("event_param")));
    emitLine(s, QStringLiteral("Automation.print(%1, %2);")
                        .arg(expression(s, QStringLiteral("expr")), options.text()));
}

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
    emitLine(s, QStringLiteral("         get value() { return this.stopTime ? this.stopTime - "
                               "this.startTime : NOW - this.startTime } }"));
    emitLine(s, QStringLiteral("}"));
}

void Assembler::emitTimerStop(Statement *s)
{
    const QString param = expression(s, QStringLiteral("param"));
    emitLine(s, QStringLiteral("if(%1) {").arg(parameterTest(s, QStringLiteral("param"))));
    emitLine(s, QStringLiteral("  Automation.stopTimer(%1)").arg(param));
    emitLine(s, QStringLiteral("} else if(%1.stopTime === 0.0) {").arg(param));
    emitLine(s, QStringLiteral("  %1.stopTime = NOW").arg(param));
    emitLine(s, QStringLiteral("}"));
}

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

void Assembler::emitIf(Statement *s)
{
    emitLine(s, QStringLiteral("if(Number(%1))").arg(expression(s, QStringLiteral("expr"))));
    assembleSequence(body(s, QStringLiteral("then")));
    const int count = integer(s, QStringLiteral("elseif_count")).toInt();
    for (int i = 0; i < count; ++i) {
        const QString branch = QStringLiteral("elseif_") + QString::number(i);
        emitLine(s, QStringLiteral("else if(Number(%1))")
                            .arg(expression(s, branch + QStringLiteral("_cond"))));
        assembleSequence(body(s, branch + QStringLiteral("_seq")));
    }
    Sequence *otherwise = body(s, QStringLiteral("else"));
    if (otherwise && otherwise->size() > 0) {
        emitLine(s, QStringLiteral("else"));
        assembleSequence(otherwise);
    }
}

void Assembler::emitWhile(Statement *s)
{
    emitLine(s, QStringLiteral("while(Number(%1))").arg(expression(s, QStringLiteral("expr"))));
    assembleSequence(body(s, QStringLiteral("body")));
}

void Assembler::emitReturn(Statement *s)
{
    emitLine(s, QStringLiteral("return %1;").arg(expression(s, QStringLiteral("result"))));
}

void Assembler::emitVar(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    emitLine(s, QStringLiteral("let %1 = %2;")
                        .arg(raw(s, QStringLiteral("param")), expression(s, QStringLiteral("expr"))));
}

void Assembler::emitBind(Statement *s)
{
    if (isEmpty(s, QStringLiteral("param")))
        return;
    const QString param = expression(s, QStringLiteral("param"));
    const QString expr = expression(s, QStringLiteral("expr"));
    emitLine(s, QStringLiteral("if(%1) {").arg(parameterTest(s, QStringLiteral("param"))));
    emitLine(s, QStringLiteral("  Automation.bind(%1, () => ValueOf(%2), %3)")
                        .arg(raw(s, QStringLiteral("param")), expr,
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
    const QString method = methods.value(raw(s, QStringLiteral("mode")));
    if (method.isEmpty())
        return;
    emitLine(s, QStringLiteral("Automation.%1(%2);")
                        .arg(method, expression(s, QStringLiteral("param"))));
}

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
    const QMetaObject *type = scriptable->scriptType().metaObject();
    if (!type)
        return;
    const QByteArray action = raw(s, QStringLiteral("action")).toUtf8();
    for (int i = 0; i < type->methodCount(); ++i) {
        const QMetaMethod method = type->method(i);
        if (method.name() != action)
            continue;
        QStringList arguments;
        for (const QByteArray &name : method.parameterNames())
            arguments.append(expression(s, QStringLiteral("arg_") + QString::fromUtf8(name)));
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
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

void Assembler::emitHttp(Statement *s)
{
    if (isEmpty(s, QStringLiteral("httpmethod")) || isEmpty(s, QStringLiteral("client")))
        return;
    const QLatin1String none("''");
    auto orNone = [&](const QString &key) {
        return isEmpty(s, key) ? QString(none) : raw(s, key);
    };
    const QString body = orNone(QStringLiteral("body")).remove(QLatin1Char('\n'));
    const QString response = orNone(QStringLiteral("response"));
    const QString url = orNone(QStringLiteral("url"));
    const QString httpMethod = raw(s, QStringLiteral("httpmethod"));
    QString method;
    if (httpMethod == QLatin1String("GET"))
        method = QStringLiteral("httpGet");
    else if (httpMethod == QLatin1String("POST"))
        method = QStringLiteral("httpPost");
    const QString client = singleQuoted(raw(s, QStringLiteral("client")));
    if (raw(s, QStringLiteral("headerType")) == QLatin1String("Custom")) {
        const QString header = orNone(QStringLiteral("customHeader"))
                                       .replace(QLatin1Char('\n'), QChar(0x1c));
        emitLine(s, QStringLiteral("response = Automation.%1('%2',%3,%4,%5);")
                            .arg(method, client, url, header, body));
    } else {
        // Inside quotes already: an empty type is the empty name, not a literal of quotes,
        // which would end the string early and break the whole program.
        const QString headerType = isEmpty(s, QStringLiteral("headerType"))
                ? QString()
                : singleQuoted(raw(s, QStringLiteral("headerType")));
        emitLine(s, QStringLiteral("response = Automation.%1('%2',%3,'%4',%5,%6);")
                            .arg(method, client, url, headerType,
                                 orNone(QStringLiteral("headerContent")), body));
    }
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
    emitLine(s, raw(s, QStringLiteral("script")));
}

} // namespace zel
