#pragma once

// Shared helpers of the unit tests: readable failure messages and a short way to write terms.

#include "zel/core/units/unitterm.h"

#include <QTest>

#include <initializer_list>
#include <utility>

namespace zel {
// Readable failure messages for QCOMPARE.
inline char *toString(const UnitTerm &term)
{
    return qstrdup(qPrintable(term.toString()));
}
} // namespace zel

namespace utest {

// The term factor × Πname^exponent (+ offset).
inline zel::UnitTerm term(std::initializer_list<std::pair<QString, int>> names, double factor = 1.0,
                          double offset = 0.0)
{
    zel::UnitTerm t;
    for (const auto &[name, exponent] : names)
        t.exponents.insert(name, exponent);
    t.factor = factor;
    t.offset = offset;
    return t;
}

} // namespace utest
