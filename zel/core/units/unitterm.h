#pragma once

#include "zel_core_export.h"

#include <QHash>
#include <QString>

namespace zel {

// A unit as a value: named units raised to integer powers, scaled by a factor and shifted
// by an offset, so that x in this unit is x*factor + offset in the product of the names.
// A parsed term names the units as written ("kPa"); a resolved term names only the seven
// SI base units. Its canonical text keys the display-unit and number-format tables.
// Plain value type, no shared state; safe to copy anywhere.
class ZEL_CORE_EXPORT UnitTerm
{
public:
    QHash<QString, int> exponents;
    double factor = 1.0;
    double offset = 0.0;

    UnitTerm() = default;

    static UnitTerm identity() { return {}; }
    static UnitTerm number(double value);
    static UnitTerm named(const QString &name, int exponent = 1);

    // No exponents and no offset, whatever the factor.
    bool isPlain() const { return exponents.isEmpty() && offset == 0.0; }

    // Exponents come from user text, so combining them may leave the int range: then *ok,
    // when given, is set to false (it is never set to true) and the result is not to be used.
    static UnitTerm multiply(const UnitTerm &left, const UnitTerm &right, bool *ok = nullptr);
    UnitTerm inverse(bool *ok = nullptr) const;
    static UnitTerm divide(const UnitTerm &left, const UnitTerm &right, bool *ok = nullptr);
    // A power other than 1 folds the offset into the factor; a power of 0 keeps the names
    // with exponent 0.
    static UnitTerm power(const UnitTerm &term, int n, bool *ok = nullptr);
    // Warns "Units cannot be added together" when both sides carry different units, and
    // still forms the result.
    static UnitTerm add(const UnitTerm &left, const UnitTerm &right);
    // Same names with the same exponents; a name with exponent 0 counts as a name.
    static bool sameDimensions(const UnitTerm &a, const UnitTerm &b);

    QString toString() const;

    friend bool operator==(const UnitTerm &a, const UnitTerm &b)
    {
        return a.factor == b.factor && a.offset == b.offset && a.exponents == b.exponents;
    }
    friend bool operator!=(const UnitTerm &a, const UnitTerm &b) { return !(a == b); }
};

} // namespace zel
