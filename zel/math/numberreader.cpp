#include "zel/math/numberreader.h"

#include <QLocale>

#include <cmath>

namespace zel {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The index of the closing `quote` of a literal opened at `open`, past escapes; size when the
// text ends first.
qsizetype skipQuoted(QStringView text, qsizetype open, QChar quote)
{
    qsizetype i = open + 1;
    while (i < text.size() && text.at(i) != quote)
        i += text.at(i) == QLatin1Char('\\') ? 2 : 1;
    return std::min(i, text.size());
}

// The index of the slash that closes a regular expression opened at `open`; a slash inside a
// character class does not close it.
qsizetype skipRegExp(QStringView text, qsizetype open)
{
    bool inClass = false;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('['))
            inClass = true;
        else if (c == QLatin1Char(']'))
            inClass = false;
        else if (c == QLatin1Char('/') && !inClass)
            return i;
    }
    return text.size();
}

QString decimalSeparators()
{
    const QString local = QLocale().decimalPoint();
    if (local == QLatin1String("."))
        return QStringLiteral("\".\"");
    return QStringLiteral("\".\" or \"%1\"").arg(local);
}

} // namespace

NumberReader::NumberReader(QObject *parent)
    : QObject(parent)
{
}

std::optional<double> NumberReader::read(QStringView text)
{
    // Without group separators: in the C locale a comma is no part of a number.
    bool ok = false;
    double x = text.toDouble(&ok);
    if (!ok) {
        const QLocale locale;
        if (locale.language() == QLocale::C)
            return std::nullopt;
        x = locale.toDouble(text, &ok);
    }
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

QVariant NumberReader::number(const QString &text)
{
    const std::optional<double> x = read(text);
    return x ? QVariant(*x) : QVariant();
}

bool NumberReader::isCommaSequence(const QString &text)
{
    const QStringView s(text);
    int depth = 0;
    // Whether the last token was an operand, after which a slash divides instead of opening a
    // regular expression.
    bool afterOperand = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isSpace())
            continue;
        const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < s.size() && s.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? s.size() : close + 1;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = skipQuoted(s, i, c);
            afterOperand = true;
            continue;
        }
        if (c == QLatin1Char('/') && !afterOperand) {
            i = skipRegExp(s, i);
            afterOperand = true;
            continue;
        }
        if (isWordChar(c) || c == QLatin1Char('.')) {
            afterOperand = true;
            continue;
        }
        switch (c.unicode()) {
        case '(':
        case '[':
        case '{':
            ++depth;
            afterOperand = false;
            break;
        case ')':
        case ']':
        case '}':
            --depth;
            afterOperand = true;
            break;
        case ',':
            if (depth <= 0)
                return true;
            afterOperand = false;
            break;
        default:
            afterOperand = false;
            break;
        }
    }
    return false;
}

QString NumberReader::refusal(const QString &text)
{
    if (text.trimmed().isEmpty())
        return tr("No value entered");
    if (isCommaSequence(text)) {
        return tr("\"%1\" is not one number: the comma separates values here; write decimals "
                  "with %2")
                .arg(text, decimalSeparators());
    }
    return tr("\"%1\" is not a number").arg(text);
}

} // namespace zel
