#pragma once

#include "zel_core_export.h"

#include "zel/serialize/nestingdepth.h"

#include "zel/core/units/unitterm.h"
#include "zel/math/numberformatter.h"

#include <QHash>
#include <QString>

#include <utility>

namespace zel {


// Largest number of digits a number-format line may ask for.
constexpr int MaxPrecision = 99;

// Unit name → resolved term: the definitions table of the Units registry.
using UnitDefinitions = QHash<QString, UnitTerm>;

// A value or the message of the first error that ended a parse.
template<typename T> class UnitResult
{
public:
    UnitResult(T value)
        : m_value(std::move(value))
    {
    }

    static UnitResult failure(QString message)
    {
        UnitResult result { T {} };
        result.m_ok = false;
        result.m_error = std::move(message);
        return result;
    }

    bool ok() const { return m_ok; }
    const T &value() const { return m_value; }
    const QString &error() const { return m_error; }

private:
    T m_value;
    QString m_error;
    bool m_ok = true;
};

// Recursive-descent reader of unit expressions ("kg m / s^2", 'm s⁻¹', "°C") and of the three
// line formats of the unit configuration texts. Holds the text and a position starting at 0;
// every parse operation starts at the position and advances it, and the first error ends the
// whole parse. Parentheses nest at most MaxNestingDepth deep; an integer or a combined
// exponent outside the int range is an error. Keeps no state beyond one text; the Units
// registry creates one per text.
class ZEL_CORE_EXPORT UnitParser
{
public:
    struct DisplayMapEntry
    {
        QString key; // canonical text of the parsed, unresolved source
        QString displayUnit; // the target as written
    };

    struct NumberFormatEntry
    {
        QString key; // canonical text of the parsed unit
        int precision = 2;
        NumberFormatter::Notation notation = NumberFormatter::Fixed;
    };

    explicit UnitParser(const QString &text);

    const QString &text() const { return m_text; }
    qsizetype position() const { return m_pos; }
    // U+0000 past the end of the text.
    QChar current() const;

    // A whole unit text: the identity when nothing but white space is left, else a sum.
    UnitResult<UnitTerm> parseExpression();

    UnitResult<UnitTerm> parseSum();
    UnitResult<UnitTerm> parseProduct();
    UnitResult<UnitTerm> parsePower();
    UnitResult<UnitTerm> parsePrimary();
    UnitResult<UnitTerm> parseNumber();
    UnitResult<int> parseInteger(bool signAllowed);
    // Always succeeds; the name may be empty.
    QString parseIdentifier();
    // Whether anything was skipped.
    bool skipSpace();

    // "name = expression": resolves against `definitions` as it stands and stores the result
    // under the name, replacing an earlier definition. Yields the name.
    UnitResult<QString> parseDefinitionLine(UnitDefinitions &definitions);
    // "source : display unit", both resolvable and of the same dimensions.
    UnitResult<DisplayMapEntry> parseDisplayMapLine(const UnitDefinitions &definitions);
    // "unit : [precision][F|E|G|R|Z]"; the unit is not resolved.
    UnitResult<NumberFormatEntry> parseNumberFormatLine();

    static bool isIdentifierChar(QChar c);
    // 0 to 9 for "⁰¹²³⁴⁵⁶⁷⁸⁹", else -1.
    static int superscriptDigitValue(QChar c);

private:
    void advance() { ++m_pos; }

    QString m_text;
    qsizetype m_pos = 0;
    // Open parentheses around the position.
    int m_depth = 0;
    // The last primary was an identifier with no white space after it, so its first exponent
    // may come without "^".
    bool m_bareIdentifier = false;
};

// Resolves a parsed term into the SI base units through the definitions table.
ZEL_CORE_EXPORT UnitResult<UnitTerm> resolveToBase(const UnitTerm &term,
                                                   const UnitDefinitions &definitions);

} // namespace zel
