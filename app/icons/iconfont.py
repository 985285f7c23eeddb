#!/usr/bin/env python3
"""Build-time tools for the icon font (Material Symbols Outlined, from the npm package).

  iconfont.py table <font.ttf> <header> <table.cpp>
      Reads the glyph names from the font's ligatures: a name is the ligature's characters, its
      codepoint the highest private-use codepoint mapped to the ligature's glyph. Checks the
      table against what the program relies on, then writes the MaterialSymbols class (one
      constant property per glyph) and the name-sorted glyph table.
  iconfont.py filled <font.ttf> <filled.ttf>
      Writes the static instance FILL=1 (other axes at their defaults) under the family
      "Material Symbols Outlined Filled": Qt 6.4 cannot set font axes, so filled glyphs need a
      font of their own.

Exits 1 with the reason when the font is not the one the program was written against."""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Material Symbols Outlined"
FILLED_FAMILY = FAMILY + " Filled"
NAME_CHARS = set("abcdefghijklmnopqrstuvwxyz0123456789_")
# Glyph names that are C++ keywords: moc cannot take them as property names.
KEYWORD_NAMES = {"class", "delete", "explicit", "public", "switch", "try"}
CPP_KEYWORDS = KEYWORD_NAMES | {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "compl", "concept", "const",
    "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
    "co_yield", "decltype", "default", "do", "double", "dynamic_cast", "else", "enum", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "template",
    "this", "thread_local", "throw", "true", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    "signals", "slots", "emit", "foreach", "forever"}

# What the font must hold: counts, range and samples the program and its views rely on.
EXPECTED_NAMES = 3742
EXPECTED_CODEPOINTS = 3490
EXPECTED_SHARED = 181
EXPECTED_DIGIT_LED = 64
EXPECTED_RANGE = (0xE003, 0xF8FF)
EXPECTED_SAMPLES = {
    "check": 0xE5CA, "sync": 0xE627, "trending_up": 0xE8E5, "10k": 0xE951, "delete": 0xE92E,
    "function": 0xF866, "package": 0xE48F, "alarm": 0xE855, "access_alarm": 0xE855,
    "access_alarms": 0xE855, "zoom_out_map": 0xE56B, "shield": 0xE9E0,
}


def fail(message):
    print(f"iconfont.py: {message}", file=sys.stderr)
    sys.exit(1)


def is_private_use(cp):
    return 0xE000 <= cp <= 0xF8FF or 0xF0000 <= cp <= 0x10FFFD


def read_glyphs(path):
    font = TTFont(path)
    family = font["name"].getDebugName(1)
    if family != FAMILY:
        fail(f"{path}: family {family!r}, expected {FAMILY!r}")
    by_glyph = {}
    for cp, glyph in font.getBestCmap().items():
        by_glyph.setdefault(glyph, []).append(cp)
    gsub = font["GSUB"].table
    names = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag not in ("liga", "rlig"):
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:
                    sub = sub.ExtSubTable
                if sub.LookupType != 4:
                    continue
                for first, ligatures in sub.ligatures.items():
                    for ligature in ligatures:
                        chars = []
                        for glyph in [first] + ligature.Component:
                            cps = [cp for cp in by_glyph.get(glyph, ()) if chr(cp) in NAME_CHARS]
                            if len(cps) != 1:
                                fail(f"ligature component {glyph!r} is no single name character")
                            chars.append(chr(cps[0]))
                        name = "".join(chars)
                        pua = [cp for cp in by_glyph.get(ligature.LigGlyph, ()) if is_private_use(cp)]
                        if not pua:
                            fail(f"glyph of {name!r} has no private-use codepoint")
                        if names.setdefault(name, max(pua)) != max(pua):
                            fail(f"{name!r} names two glyphs")
    return names


def check(names):
    codepoints = set(names.values())
    shared = {}
    for cp in names.values():
        shared[cp] = shared.get(cp, 0) + 1
    facts = [
        ("names", len(names), EXPECTED_NAMES),
        ("distinct codepoints", len(codepoints), EXPECTED_CODEPOINTS),
        ("shared codepoints", sum(1 for n in shared.values() if n > 1), EXPECTED_SHARED),
        ("digit-led names", sum(1 for n in names if n[0].isdigit()), EXPECTED_DIGIT_LED),
        ("lowest codepoint", min(codepoints), EXPECTED_RANGE[0]),
        ("highest codepoint", max(codepoints), EXPECTED_RANGE[1]),
    ]
    facts += [(f"codepoint of {n!r}", names.get(n), cp) for n, cp in EXPECTED_SAMPLES.items()]
    for what, actual, expected in facts:
        if actual != expected:
            fail(f"{what}: {actual!r}, expected {expected!r}")
    for name in names:
        if name.startswith("x_"):
            fail(f"{name!r} would collide with a prefixed property name")
        if name in CPP_KEYWORDS and name not in KEYWORD_NAMES:
            fail(f"{name!r} is a C++ keyword that takes no prefix")
        if not 2 <= len(name) <= 43:
            fail(f"{name!r} has an unexpected length")


def property_name(name):
    if name[0].isdigit() or name in KEYWORD_NAMES:
        return "x_" + name
    return name


def write_table(names, header, table):
    ordered = sorted(names, key=lambda n: n.encode("ascii"))
    props = [(property_name(n), names[n]) for n in ordered]
    out = []
    out.append("#pragma once\n")
    out.append("// Generated at build time by app/icons/iconfont.py from the icon font; do not edit.\n")
    out.append("\n#include \"app_icons_export.h\"\n\n")
    out.append("#include <QObject>\n#include <QString>\n#include <QVariantMap>\n#include <QtQml/qqml.h>\n\n")
    out.append(
        "// The icon font to QML: the singleton `MaterialSymbols` of app.icons names the font's\n"
        "// family and offers every glyph as a constant one-character string (`text:\n"
        "// MaterialSymbols.settings`). Names that begin with a digit and those that are C++\n"
        "// keywords carry the prefix x_. Creating it registers the icon fonts once per process.\n"
        "// Created and owned by the QML engine, on its thread; the glyph reads are static data.\n")
    out.append("class APP_ICONS_EXPORT MaterialSymbols : public QObject\n{\n    Q_OBJECT\n"
               "    QML_ELEMENT\n    QML_SINGLETON\n")
    out.append("    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT FINAL)\n")
    for prop, _ in props:
        out.append(f"    Q_PROPERTY(QString {prop} READ glyph_{prop} CONSTANT FINAL)\n")
    out.append("\npublic:\n    explicit MaterialSymbols(QObject *parent = nullptr);\n"
               "    ~MaterialSymbols() override;\n\n"
               "    QString fontFamily() const;\n"
               "    // The glyph of a name of the font (without the x_ of the property names), or an\n"
               "    // empty string; exact and case-sensitive.\n"
               "    Q_INVOKABLE QString lookupCodepoint(const QString &name) const;\n"
               "    // The family that draws a glyph with these font axes (\"FILL\", \"opsz\"): the\n"
               "    // static filled instance for FILL 1 (from 0.5 up), the variable font otherwise.\n"
               "    // Qt 6.4 cannot set axes on a font; a later Qt takes the map as font.variableAxes.\n"
               "    Q_INVOKABLE QString fontFamilyForAxes(const QVariantMap &axes) const;\n\n"
               "private:\n"
               "    // Static literals: reading a glyph allocates nothing. The accessors have names of\n"
               "    // their own (`event` would hide QObject::event).\n")
    for prop, cp in props:
        out.append(f"    QString glyph_{prop}() const {{ return QStringLiteral(\"\\u{cp:04x}\"); }}\n")
    out.append("};\n")
    with open(header, "w", encoding="ascii") as f:
        f.write("".join(out))

    rows = "".join(f"    {{\"{n}\", 0x{names[n]:04x}}},\n" for n in ordered)
    with open(table, "w", encoding="ascii") as f:
        f.write("// Generated at build time by app/icons/iconfont.py from the icon font; do not edit.\n"
                "#include \"iconfont.h\"\n\n"
                f"static const IconGlyph glyphTable[{len(ordered)}] = {{\n{rows}}};\n\n"
                "std::span<const IconGlyph> IconFont::glyphs()\n{\n"
                "    return glyphTable;\n}\n")


def write_filled(path, out):
    from fontTools.varLib import instancer
    font = TTFont(path)
    axes = {a.axisTag: a.defaultValue for a in font["fvar"].axes}
    axes["FILL"] = 1
    static = instancer.instantiateVariableFont(font, axes)
    table = static["name"]
    # Family names the font database reads; the typographic ones would merge it into the
    # variable font's family.
    table.removeNames(nameID=16)
    table.removeNames(nameID=17)
    table.removeNames(nameID=25)
    for name_id, text in ((1, FILLED_FAMILY), (2, "Regular"), (3, FILLED_FAMILY.replace(" ", "")),
                          (4, FILLED_FAMILY + " Regular"),
                          (6, FILLED_FAMILY.replace(" ", "") + "-Regular")):
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)
    static.save(out)


def main(argv):
    if len(argv) == 5 and argv[1] == "table":
        names = read_glyphs(argv[2])
        check(names)
        write_table(names, argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == "filled":
        write_filled(argv[2], argv[3])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
