/*
 * Reads unit expressions by recursive descent: a sum consists of products, a product of powers,
 * and a power starts from a number, a name or a sum in parentheses. The methods share one position
 * and one convention: whoever consumes a number, a unit name or an operator also skips the white
 * space after it, so the next method starts on a significant character. Errors travel up as failed
 * results. The line readers place such sums around "=" or ":", and resolveToBase replaces the
 * names in a parsed term by their definitions.
 */
#include "zel/core/units/unitparser.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace zel {

namespace {

    constexpr char16_t SuperscriptMinus = u'\u207B';

    QString exponentOutOfRange()
    {
        return QStringLiteral("Exponent out of range");
    }

    bool startsNumber(QChar c)
    {
        // '=' (not '+') is one of the starters: such a number never converts and so reports
        // "Not a number: " with what was collected.
        return c.isDigit() || c == u'=' || c == u'-' || c == u'.';
    }

    bool continuesNumber(QChar c)
    {
        // A "-" is taken at any place, so "1e-3" is collected whole; "2-3" is collected whole as
        // well and then fails to convert.
        return c.isDigit() || c == u'.' || c == u'E' || c == u'e' || c == u'-';
    }

    // Plain and superscript digits both give 0 to 9, so "m2" and "m²" take the same path through
    // parseInteger. Anything else, including the U+0000 past the end, gives -1 and ends a run of
    // digits.
    int digitOf(QChar c)
    {
        const int value = c.digitValue();
        return value >= 0 ? value : UnitParser::superscriptDigitValue(c);
    }

    // The first exponent of a bare identifier may leave out the "^": 'm2', 'm²', 's-1', 's⁻¹'.
    bool startsBareExponent(QChar c)
    {
        return digitOf(c) >= 0 || c == u'-' || c == SuperscriptMinus;
    }

} // namespace

UnitParser::UnitParser(const QString &text)
    : m_text(text)
{
}

QChar UnitParser::current() const
{
    return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(u'\0');
}

// Digits are left out, which makes the name in "m2" end before the 2. The signs for percent, per
// mille, per ten thousand and degree are listed because isLetter() does not cover them.
bool UnitParser::isIdentifierChar(QChar c)
{
    return c.isLetter() || c == u'%' || c == u'\u2030' || c == u'\u2031' || c == u'\u00B0';
}

int UnitParser::superscriptDigitValue(QChar c)
{
    switch (c.unicode()) {
    case 0x2070:
        return 0;
    case 0x00B9:
        return 1;
    case 0x00B2:
        return 2;
    case 0x00B3:
        return 3;
    default:
        // The superscripts 4 to 9 lie in one run, where U+2074 minus 0x2070 gives 4; 1, 2 and 3
        // sit apart in Latin-1.
        if (c.unicode() >= 0x2074 && c.unicode() <= 0x2079)
            return c.unicode() - 0x2070;
        return -1;
    }
}

bool UnitParser::skipSpace()
{
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
        advance();
    return m_pos != start;
}

QString UnitParser::parseIdentifier()
{
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && isIdentifierChar(m_text.at(m_pos)))
        advance();
    return m_text.mid(start, m_pos - start);
}

UnitResult<UnitTerm> UnitParser::parseExpression()
{
    skipSpace();
    if (m_pos >= m_text.size())
        return UnitTerm::identity();
    return parseSum();
}

// Expects leading white space to be skipped by the caller. At least one product is required, so a
// missing operand, as after the "+" in "m +", fails in parsePrimary.
UnitResult<UnitTerm> UnitParser::parseSum()
{
    auto left = parseProduct();
    if (!left.ok())
        return left;
    UnitTerm term = left.value();
    while (current() == u'+') {
        advance();
        skipSpace();
        auto right = parseProduct();
        if (!right.ok())
            return right;
        term = UnitTerm::add(term, right.value());
    }
    return term;
}

UnitResult<UnitTerm> UnitParser::parseProduct()
{
    auto first = parsePower();
    if (!first.ok())
        return first;
    UnitTerm term = first.value();
    // Factors may simply stand side by side, so whatever does not end the product is read as the
    // next power. A "/" covers just the one power after it: "m / s kg" is (m / s) times kg. The
    // loop ends because parsePower either consumes a character or fails.
    for (;;) {
        const QChar c = current();
        if (c == u')' || c == u':' || c == u'+' || c == u'\0')
            break;
        const bool divide = c == u'/';
        if (c == u'*' || divide) {
            advance();
            skipSpace();
        }
        auto next = parsePower();
        if (!next.ok())
            return next;
        bool fits = true;
        term = divide ? UnitTerm::divide(term, next.value(), &fits)
                      : UnitTerm::multiply(term, next.value(), &fits);
        if (!fits)
            return UnitResult<UnitTerm>::failure(exponentOutOfRange());
    }
    return term;
}

UnitResult<UnitTerm> UnitParser::parsePower()
{
    auto primary = parsePrimary();
    if (!primary.ok())
        return primary;
    UnitTerm term = primary.value();
    // Exponents apply from left to right, so "m^2^3" raises the square to the third power. Only
    // the first may lack the "^", and only directly after a name: "m2" is a power, while "m 2" is
    // m times the number 2.
    bool bareExponentAllowed = m_bareIdentifier;
    for (;;) {
        const QChar c = current();
        if (c == u'^') {
            advance();
            skipSpace();
        } else if (!bareExponentAllowed || !startsBareExponent(c)) {
            break;
        }
        bareExponentAllowed = false;
        auto n = parseInteger(true);
        if (!n.ok())
            return UnitResult<UnitTerm>::failure(n.error());
        bool fits = true;
        term = UnitTerm::power(term, n.value(), &fits);
        if (!fits)
            return UnitResult<UnitTerm>::failure(exponentOutOfRange());
    }
    return term;
}

UnitResult<UnitTerm> UnitParser::parsePrimary()
{
    m_bareIdentifier = false;
    const QChar c = current();
    if (startsNumber(c))
        return parseNumber();
    if (isIdentifierChar(c)) {
        const QString name = parseIdentifier();
        m_bareIdentifier = !skipSpace();
        return UnitTerm::named(name);
    }
    if (c == u'(') {
        // Every level costs a few stack frames; thousands of "(" would overflow the stack.
        if (m_depth >= MaxNestingDepth)
            return UnitResult<UnitTerm>::failure(QStringLiteral("Too deeply nested"));
        advance();
        skipSpace();
        ++m_depth;
        auto sum = parseSum();
        // Lowered before the error check, so the count stays balanced on both ways out.
        --m_depth;
        if (!sum.ok())
            return sum;
        if (current() != u')')
            return UnitResult<UnitTerm>::failure(QStringLiteral("Missing )"));
        advance();
        skipSpace();
        // The last primary inside the parentheses does not lend its bare exponent rule.
        m_bareIdentifier = false;
        return sum;
    }
    return UnitResult<UnitTerm>::failure(QStringLiteral("Unknown token:") + c);
}

UnitResult<UnitTerm> UnitParser::parseNumber()
{
    const qsizetype start = m_pos;
    advance();
    while (m_pos < m_text.size() && continuesNumber(m_text.at(m_pos)))
        advance();
    const QString collected = m_text.mid(start, m_pos - start);
    skipSpace();
    bool ok = false;
    const double value = collected.toDouble(&ok);
    if (!ok)
        return UnitResult<UnitTerm>::failure(QStringLiteral("Not a number: ") + collected);
    return UnitTerm::number(value);
}

UnitResult<int> UnitParser::parseInteger(bool signAllowed)
{
    bool negative = false;
    if (signAllowed && (current() == u'-' || current() == SuperscriptMinus)) {
        negative = true;
        advance();
    }
    if (digitOf(current()) < 0)
        return UnitResult<int>::failure(QStringLiteral("Not an integer"));
    // Wide enough for one digit past the int range, which ends the parse.
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min())
                                  : qint64(std::numeric_limits<int>::max());
    qint64 value = 0;
    for (int digit = digitOf(current()); digit >= 0; digit = digitOf(current())) {
        // Before this step the value is at most 2147483648, so ten times it plus a digit stays far
        // inside qint64. A negative number may reach that limit, a positive one stops at
        // 2147483647.
        value = value * 10 + digit;
        if (value > limit)
            return UnitResult<int>::failure(QStringLiteral("Integer out of range"));
        advance();
    }
    skipSpace();
    return int(negative ? -value : value);
}

UnitResult<QString> UnitParser::parseDefinitionLine(UnitDefinitions &definitions)
{
    skipSpace();
    const QString name = parseIdentifier();
    skipSpace();
    if (current() != u'=')
        return UnitResult<QString>::failure(QStringLiteral("Unexpected token: ") + current());
    advance();
    skipSpace();
    auto sum = parseSum();
    if (!sum.ok())
        return UnitResult<QString>::failure(sum.error());
    // Resolved before the insert, so a line can use names defined above it but not below it, and a
    // name redefined through itself takes its previous meaning. A failing line leaves the table as
    // it was.
    auto resolved = resolveToBase(sum.value(), definitions);
    if (!resolved.ok())
        return UnitResult<QString>::failure(resolved.error());
    definitions.insert(name, resolved.value());
    return name;
}

UnitResult<UnitParser::DisplayMapEntry>
UnitParser::parseDisplayMapLine(const UnitDefinitions &definitions)
{
    using Result = UnitResult<DisplayMapEntry>;
    skipSpace();
    auto source = parseSum();
    if (!source.ok())
        return Result::failure(source.error());
    if (current() != u':')
        return Result::failure(QStringLiteral("Unexpected token: ") + current());
    advance();
    skipSpace();
    const qsizetype targetStart = m_pos;
    auto target = parseSum();
    if (!target.ok())
        return Result::failure(target.error());

    const QString sourceText = source.value().toString();
    const QString targetText = target.value().toString();
    // The resolved terms serve the checks alone. The entry keeps the unresolved key, because
    // Units::displayUnit looks up the text of a parsed but unresolved unit.
    auto sourceBase = resolveToBase(source.value(), definitions);
    if (!sourceBase.ok()) {
        return Result::failure(QStringLiteral("Couldn't convert: ") + sourceText
                               + QStringLiteral(" to SI base units: ") + sourceBase.error());
    }
    auto targetBase = resolveToBase(target.value(), definitions);
    if (!targetBase.ok()) {
        return Result::failure(QStringLiteral("Couldn't convert: ") + targetText
                               + QStringLiteral(" to SI base units: ") + targetBase.error());
    }
    if (!UnitTerm::sameDimensions(sourceBase.value(), targetBase.value())) {
        return Result::failure(QStringLiteral("Units are not compatible:") + sourceText
                               + QStringLiteral(" and ") + targetText);
    }
    // Trimmed because parseSum has also consumed the white space after the target.
    return DisplayMapEntry { sourceText, m_text.mid(targetStart, m_pos - targetStart).trimmed() };
}

UnitResult<UnitParser::NumberFormatEntry> UnitParser::parseNumberFormatLine()
{
    using Result = UnitResult<NumberFormatEntry>;
    skipSpace();
    auto unit = parseSum();
    if (!unit.ok())
        return Result::failure(unit.error());
    if (current() != u':')
        return Result::failure(QStringLiteral("Unexpected token: ") + current());
    advance();
    skipSpace();

    NumberFormatEntry entry;
    entry.key = unit.value().toString();
    // Precision and letter are both optional: "kg : 3E" gives 3 with E, "kg : E" keeps the default
    // of 2, and "kg :" gives 2 with F. As a digit is known to be there, parseInteger can fail here
    // just for a number out of range.
    if (current().isDigit() || superscriptDigitValue(current()) >= 0) {
        auto precision = parseInteger(false);
        if (!precision.ok())
            return Result::failure(precision.error());
        // Every shown value is formatted with this many digits: a huge one from a hand-edited
        // file would make each of them megabytes long.
        if (precision.value() > MaxPrecision)
            return Result::failure(QStringLiteral("Precision out of range"));
        entry.precision = precision.value();
    }
    skipSpace();
    QChar letter = u'F';
    const QChar c = current();
    if (c == u'F' || c == u'E' || c == u'G' || c == u'R' || c == u'Z') {
        letter = c;
        advance();
    }
    entry.notation = NumberFormatter::notationFromChar(letter);
    return entry;
}

UnitResult<UnitTerm> resolveToBase(const UnitTerm &term, const UnitDefinitions &definitions)
{
    // Sorted, so that the unknown name reported and the rounding of the product do not
    // depend on the hash order.
    QStringList names;
    names.reserve(term.exponents.size());
    // A name whose exponent is 0 does not affect the result, so it need not be defined.
    for (auto it = term.exponents.cbegin(); it != term.exponents.cend(); ++it) {
        if (it.value() != 0)
            names.append(it.key());
    }
    std::sort(names.begin(), names.end());

    UnitTerm accumulator;
    bool fits = true;
    for (const QString &name : std::as_const(names)) {
        const auto definition = definitions.constFind(name);
        if (definition == definitions.cend())
            return UnitResult<UnitTerm>::failure(QStringLiteral("Unknown unit: ") + name);
        const int exponent = term.exponents.value(name);
        accumulator = UnitTerm::multiply(accumulator,
                                         exponent == 1
                                             ? definition.value()
                                             : UnitTerm::power(definition.value(), exponent, &fits),
                                         &fits);
        if (!fits)
            return UnitResult<UnitTerm>::failure(exponentOutOfRange());
    }

    UnitTerm result;
    // Moving the exponents out leaves the accumulator's factor and offset readable. With an
    // accumulator of factor 1000 and offset 0 and a term of factor 2 and offset 5, the result has
    // factor 2000 and offset 5000.
    result.exponents = std::move(accumulator.exponents);
    result.factor = accumulator.factor * term.factor;
    result.offset = accumulator.factor * term.offset + term.factor * accumulator.offset;
    return result;
}

} // namespace zel
