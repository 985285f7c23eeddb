#include "zel/automation/assembler.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"

#include <QDebug>
#include <QMetaEnum>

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
    case CMD_EVAL:
        emitEval(statement);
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

void Assembler::emitEval(Statement *s)
{
    emitLine(s, raw(s, QStringLiteral("script")));
}

} // namespace zel
