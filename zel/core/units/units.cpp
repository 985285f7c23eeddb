/*
 * Keeps the unit configuration texts and answers queries from tables derived from them. A setter
 * stores its text and marks the tables stale; the next query that needs them rebuilds them
 * together. One cache holds parsed terms, whose canonical text is the key for display units and
 * number formats; a second holds the terms resolved to base units, for conversions and comparing
 * dimensions. These queries log a text that cannot be parsed or resolved and go on with the
 * identity, whereas `problem` returns the message to its caller.
 */
#include "zel/core/units/units.h"

#include "zel/core/units/unitparser.h"
#include "zel/core/units/unitsdefaults.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QQmlEngine>
#include <QStringTokenizer>

namespace zel {

namespace {

    const zel::JsonTypeRegistration<zel::Units> s_unitsType(QStringLiteral("zel::Units"));

    // Runs `apply` on every entry of a configuration text: lines split at line feeds, trimmed,
    // empty lines and "#" comments skipped. A failing entry is logged and changes nothing.
    template<typename Apply> void forEachEntry(const QString &text, Apply apply)
    {
        for (QStringView raw : qTokenize(text, u'\n')) {
            const QStringView line = raw.trimmed();
            if (line.isEmpty() || line.front() == u'#')
                continue;
            const QString entry = line.toString();
            const QString error = apply(entry);
            // A null string means success, not an empty one, so `apply` has to return a default
            // QString() for an entry it accepted.
            if (!error.isNull())
                qWarning() << entry << "Error:" << error;
        }
    }

    // Clearing is the whole eviction policy: refilling costs one parse per text in use, and
    // the common case (a project's few hundred texts) never reaches the limit.
    const UnitTerm &cacheInsert(QHash<QString, UnitTerm> &cache, const QString &text,
                                const UnitTerm &term)
    {
        // Clearing before the insert keeps the new entry alive but ends the references handed out
        // earlier, so `term` must not refer into `cache`. The returned reference holds until the
        // cache next changes.
        if (cache.size() >= Units::CacheLimit)
            cache.clear();
        return cache.insert(text, term).value();
    }

} // namespace

class UnitsPrivate
{
public:
    explicit UnitsPrivate(Units *owner)
        : q(owner)
    {
    }

    void rebuild();
    void parseDisplayMap(const QString &text);
    // A failed parse gives the identity; `ok`, when given, tells which it was.
    UnitTerm parseUnit(const QString &text, bool *ok = nullptr);
    const UnitTerm &baseUnit(const QString &text);
    bool assign(QString &member, const QString &text);
    void ensureBuilt()
    {
        if (dirty)
            rebuild();
    }

    Units *q;
    QString unitDefinitions = UnitsDefaults::unitDefinitions();
    QString displayUnitMap = UnitsDefaults::displayUnitMap();
    QString systemDisplayMap;
    QString numberFormat = UnitsDefaults::numberFormat();

    UnitDefinitions definitions;
    QHash<QString, UnitTerm> baseCache;
    QHash<QString, UnitTerm> parseCache;
    QHash<QString, QString> displayMap;
    QHash<QString, Units::NumberFormat> numberFormats;
    bool dirty = true;
};

void UnitsPrivate::rebuild()
{
    dirty = false;
    parseCache.clear();
    baseCache.clear();
    definitions.clear();
    displayMap.clear();
    numberFormats.clear();

    // The base units map to themselves, which is where resolving ends. They must be in the table
    // before the first definition line is read, as that line can refer to nothing else.
    for (const char16_t *name : { u"m", u"kg", u"s", u"mol", u"K", u"A", u"cd" }) {
        const QString baseName = QString::fromUtf16(name);
        definitions.insert(baseName, UnitTerm::named(baseName));
    }

    forEachEntry(unitDefinitions, [this](const QString &line) {
        UnitParser parser(line);
        const auto result = parser.parseDefinitionLine(definitions);
        return result.ok() ? QString() : result.error();
    });

    // Needs the finished definitions, since both sides of a line are resolved. The system map
    // comes second, so for the same source its entry replaces the one from the display unit map.
    parseDisplayMap(displayUnitMap);
    parseDisplayMap(systemDisplayMap);

    forEachEntry(numberFormat, [this](const QString &line) {
        UnitParser parser(line);
        const auto result = parser.parseNumberFormatLine();
        if (!result.ok())
            return result.error();
        const auto &entry = result.value();
        numberFormats.insert(entry.key, { entry.precision, entry.notation });
        return QString();
    });
}

void UnitsPrivate::parseDisplayMap(const QString &text)
{
    forEachEntry(text, [this](const QString &line) {
        UnitParser parser(line);
        const auto result = parser.parseDisplayMapLine(definitions);
        if (!result.ok())
            return result.error();
        displayMap.insert(result.value().key, result.value().displayUnit);
        return QString();
    });
}

UnitTerm UnitsPrivate::parseUnit(const QString &text, bool *ok)
{
    // Comes before the cache lookup because a rebuild empties the cache.
    ensureBuilt();
    if (ok)
        *ok = true;
    const auto cached = parseCache.constFind(text);
    if (cached != parseCache.cend())
        return cached.value();

    UnitParser parser(text);
    const auto result = parser.parseExpression();
    if (!result.ok()) {
        // Not cached, so the warning comes again on every use of the text.
        qWarning() << "zel::UnitsPrivate::parseUnit" << text << result.error();
        if (ok)
            *ok = false;
        return UnitTerm::identity();
    }
    return cacheInsert(parseCache, text, result.value());
}

// The returned reference usually points into baseCache, and the next call may clear or rehash that
// cache. Callers therefore copy what they need before asking for another unit.
const UnitTerm &UnitsPrivate::baseUnit(const QString &text)
{
    ensureBuilt();
    const auto cached = baseCache.constFind(text);
    if (cached != baseCache.cend())
        return cached.value();

    bool parsed = false;
    const UnitTerm term = parseUnit(text, &parsed);
    if (!parsed) {
        // A text that does not parse is not cached here either, so its parse warning repeats
        // on every use, conversions included.
        static const UnitTerm identity;
        return identity;
    }
    auto resolved = resolveToBase(term, definitions);
    if (!resolved.ok()) {
        // Unlike a parse failure, this result is cached, so the warning comes once per text until
        // the cache is cleared. Until then the unit counts as the identity.
        qWarning() << "zel::UnitsPrivate::baseUnit"
                   << "Couldn't convert to SI base units:" << text;
        return cacheInsert(baseCache, text, UnitTerm::identity());
    }
    return cacheInsert(baseCache, text, resolved.value());
}

Units::Units(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<UnitsPrivate>(this))
{
    d->rebuild();
}

Units::~Units() = default;

Units *Units::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *units = new Units(nullptr);
    if (QmlSingletonStack *stack = QmlSingletonStack::get(qmlEngine))
        stack->push(units);
    return units;
}

QString Units::unitDefinitions() const
{
    return d->unitDefinitions;
}

QString Units::displayUnitMap() const
{
    return d->displayUnitMap;
}

QString Units::systemDisplayMap() const
{
    return d->systemDisplayMap;
}

QString Units::numberFormat() const
{
    return d->numberFormat;
}

// The four setters share one rule: store, mark the tables stale, tell holders of derived
// values, then announce the property. Nothing is parsed until the next query.
bool UnitsPrivate::assign(QString &member, const QString &text)
{
    if (member == text)
        return false;
    member = text;
    // Set before the signal: a directly connected slot that queries at once then triggers the
    // rebuild, with the new text already stored.
    dirty = true;
    emit q->mapInvalidated();
    return true;
}

void Units::setUnitDefinitions(const QString &text)
{
    if (d->assign(d->unitDefinitions, text))
        emit unitDefinitionsChanged();
}

void Units::setDisplayUnitMap(const QString &text)
{
    if (d->assign(d->displayUnitMap, text))
        emit displayUnitMapChanged();
}

void Units::setSystemDisplayMap(const QString &text)
{
    if (d->assign(d->systemDisplayMap, text))
        emit systemDisplayMapChanged();
}

void Units::setNumberFormat(const QString &text)
{
    if (d->assign(d->numberFormat, text))
        emit numberFormatChanged();
}

double Units::convert(double from, const QString &fromUnit, const QString &toUnit)
{
    // Equal texts return before any lookup, so the value comes back unchanged even for an unknown
    // unit, and no warning is logged.
    if (fromUnit == toUnit)
        return from;
    const auto [scale, offset] = factor(fromUnit, toUnit);
    return scale * from + offset;
}

std::pair<double, double> Units::factor(const QString &fromUnit, const QString &toUnit)
{
    // Copy out before the second lookup: it may insert into the cache.
    const UnitTerm &from = d->baseUnit(fromUnit);
    const double fromFactor = from.factor;
    const double fromOffset = from.offset;
    const UnitTerm &to = d->baseUnit(toUnit);
    const double inverse = 1.0 / to.factor;
    // A value x is fromFactor * x + fromOffset in base units; taking off to.offset and dividing by
    // to.factor gives the target value. From factor 1 and offset 273.15 to factor 1 and offset 0
    // this yields {1, 273.15}, so 20 becomes 293.15. Dimensions are not compared here;
    // sameDimension does that.
    return { inverse * fromFactor, inverse * fromOffset - to.offset / to.factor };
}

bool Units::sameDimension(const QString &fromUnit, const QString &toUnit)
{
    // A copy, not a reference, because the second lookup may change the cache.
    const QHash<QString, int> from = d->baseUnit(fromUnit).exponents;
    return from == d->baseUnit(toUnit).exponents;
}

QString Units::base(const QString &unit)
{
    return d->baseUnit(unit).toString();
}

QString Units::problem(const QString &unit)
{
    // The definitions are read directly below, so stale tables must be rebuilt first. Both caches
    // are bypassed and the unit's own error is returned, not logged.
    d->ensureBuilt();
    UnitParser parser(unit);
    const auto parsed = parser.parseExpression();
    if (!parsed.ok())
        return parsed.error();
    const auto resolved = resolveToBase(parsed.value(), d->definitions);
    return resolved.ok() ? QString() : resolved.error();
}

QString Units::displayUnit(const QString &unit) const
{
    // parseUnit goes first because it rebuilds stale tables, displayMap among them. The key is the
    // canonical text, so spellings that parse to the same term share one entry; without an entry
    // the unit comes back as it was given.
    const QString key = d->parseUnit(unit).toString();
    return d->displayMap.value(key, unit);
}

Units::NumberFormat Units::numberFormatFor(const QString &unit) const
{
    const QString key = d->parseUnit(unit).toString();
    // A precision of -1 tells that there is no entry; parsed entries have 0 to 99, as their
    // precision is read without a sign.
    return d->numberFormats.value(key, NumberFormat(-1, NumberFormatter::Fixed));
}

// The system display map keeps its text; toJson and fromJson leave it out as well. A setter whose
// text already equals the default emits nothing.
void Units::clear()
{
    setDisplayUnitMap(UnitsDefaults::displayUnitMap());
    setUnitDefinitions(UnitsDefaults::unitDefinitions());
    setNumberFormat(UnitsDefaults::numberFormat());
}

void Units::dump()
{
    d->ensureBuilt();
    qInfo() << "== Unit Definitions ==";
    for (auto it = d->definitions.cbegin(); it != d->definitions.cend(); ++it)
        qInfo().noquote() << it.key() << "=" << it.value().toString();
    qInfo() << "== Display Unit Map ==";
    for (auto it = d->displayMap.cbegin(); it != d->displayMap.cend(); ++it)
        qInfo().noquote() << it.key() << ":" << it.value();
    qInfo() << "== Number Format ==";
    for (auto it = d->numberFormats.cbegin(); it != d->numberFormats.cend(); ++it)
        qInfo().noquote() << it.key() << ":" << it.value().first << it.value().second;
}

QJsonValue Units::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("displayUnitMap"), d->displayUnitMap);
    json.insert(QStringLiteral("unitDefinitions"), d->unitDefinitions);
    json.insert(QStringLiteral("numberFormat"), d->numberFormat);
    return json;
}

void Units::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject object = json.toObject();
    const auto apply = [&object](QLatin1String key, auto setter) {
        // A key that is absent or not a string leaves the present text in place, and JSON that is
        // not an object reads as an empty one and changes nothing. Going through the setters marks
        // the tables stale and emits the signals.
        const QJsonValue value = object.value(key);
        if (value.isString())
            setter(value.toString());
    };
    apply(QLatin1String("displayUnitMap"),
          [this](const QString &text) { setDisplayUnitMap(text); });
    apply(QLatin1String("unitDefinitions"),
          [this](const QString &text) { setUnitDefinitions(text); });
    apply(QLatin1String("numberFormat"), [this](const QString &text) { setNumberFormat(text); });
}

} // namespace zel
