// libFuzzer program for the unit parser and the unit registry. The bytes are read as UTF-8: the
// whole text as a unit expression, and, split at the first line feed, as the three line formats
// of the unit configuration and as a conversion from the first line's unit to the rest.

#include "zel/core/units/unitparser.h"
#include "zel/core/units/units.h"
#include "zel/core/units/unitsdefaults.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using zel::UnitDefinitions;
using zel::UnitParser;
using zel::UnitTerm;

namespace {

// The definitions the registry builds from its built-in text, made once.
const UnitDefinitions &builtInDefinitions()
{
    static const UnitDefinitions definitions = [] {
        UnitDefinitions made;
        for (const char *base : { "m", "kg", "s", "mol", "K", "A", "cd" })
            made.insert(QString::fromLatin1(base), UnitTerm::named(QString::fromLatin1(base)));
        for (const QString &line : zel::UnitsDefaults::unitDefinitions().split(u'\n')) {
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(u'#'))
                UnitParser(entry).parseDefinitionLine(made);
        }
        return made;
    }();
    return definitions;
}

// One registry for the whole run, as a program has: its caches fill up across inputs.
zel::Units &registry()
{
    static zel::Units units(nullptr);
    return units;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Refused texts are warned about; printing every one would slow the run to a crawl.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    builtInDefinitions();
    registry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    UnitParser whole(text);
    const auto parsed = whole.parseExpression();
    if (parsed.ok())
        resolveToBase(parsed.value(), builtInDefinitions());

    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString first = lineEnd < 0 ? text : text.left(lineEnd);
    const QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);

    UnitDefinitions definitions = builtInDefinitions();
    UnitParser(first).parseDefinitionLine(definitions);
    UnitParser(first).parseDisplayMapLine(definitions);
    UnitParser(first).parseNumberFormatLine();

    zel::Units &units = registry();
    units.convert(1.5, first, rest);
    units.base(rest);
    units.displayUnit(first);
    units.numberFormatFor(rest);
    return 0;
}
