/*
 * Rebuilds flowsheets saved in older JSON layouts as live pages of the current FlowSheet. fromJson
 * finds the flowsheet through the QML engine, and importDocument creates one page per stored
 * sheet, or a single page when the document has no sheet list. On a page the symbols come first
 * and the lines second, because a line ends on points that the symbols have made known, either as
 * ids in the JsonContext or, in one layout, in the shared map m_pointsByLineNumber. Unusable
 * values fall back to defaults instead of stopping the import. Each page's history is cleared at
 * its end, so the import leaves no undo steps.
 */
#include "app/flowsheet/legacyflowsheetimporter.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <QColor>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

const zel::JsonTypeRegistration<LegacyFlowsheetImporter>
    s_type(QStringLiteral("LegacyFlowsheetImporter"));

// Both limits of a 32-bit int are exact as doubles, so the range checks below hold right up to the
// edge values.
constexpr double kIntMin = double(std::numeric_limits<int>::min());
constexpr double kIntMax = double(std::numeric_limits<int>::max());

// Converting a double outside int's range is undefined in C++, so the value is clamped before the
// cast: 3e9 becomes 2147483647.
int clampToInt(double v)
{
    // NaN compares false with both limits and would pass through std::clamp unchanged, so it is
    // caught first.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, kIntMin, kIntMax));
}

// For sums and negations worked out in 64 bits. A plain int argument would be ambiguous between
// the two overloads, so callers widen it explicitly.
int clampToInt(qint64 v)
{
    return int(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The old format's plain numbers: anything but a number reads as the default.
double number(const QJsonValue &value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

// A number with its fraction dropped, toward zero.
int truncatedNumber(const QJsonValue &value, int fallback)
{
    // Unlike integer(), this accepts fractions and oversized numbers: -3.7 reads as -3 and 3e9 as
    // the largest int, where integer() returns its fallback for both.
    return value.isDouble() ? clampToInt(std::trunc(value.toDouble())) : fallback;
}

// Whole numbers only: a fraction, a number past int or another type reads as the default.
bool wholeNumber(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    // The range is tested before the cast, which would be undefined for a larger value. 5.0
    // passes, 5.5 and 3e9 do not, and *out is written only on success.
    if (v != std::trunc(v) || v < kIntMin || v > kIntMax)
        return false;
    *out = int(v);
    return true;
}

int integer(const QJsonValue &value, int fallback)
{
    int v = fallback;
    return wholeNumber(value, &v) ? v : fallback;
}

bool boolean(const QJsonValue &value, bool fallback)
{
    // Strict about the type: the number 1 or the string "true" gives the fallback.
    return value.isBool() ? value.toBool() : fallback;
}

QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// View names whose class name is not the name with its first letter raised.
const QHash<QString, QString> &classNameTable()
{
    // Keys must be lower case, because className() looks them up with name.toLower().
    static const QHash<QString, QString> table {
        { QStringLiteral("textbox"), QStringLiteral("TextBox") },
    };
    return table;
}

// R(θ)·v, exact for quarter turns.
QPointF rotated(QPointF v, double degrees)
{
    double c = 0;
    double s = 0;
    const double quarters = degrees / 90.0;
    // Multiples of 90 take their factors from the tables, as std::cos of a quarter turn is not
    // exactly 0 and the error could tip a half the wrong way when relocated() rounds. The bound
    // keeps the cast to qint64 within range.
    if (quarters == std::trunc(quarters) && std::abs(quarters) < 1e9) {
        static constexpr double cosines[] = { 1, 0, -1, 0 };
        static constexpr double sines[] = { 0, 1, 0, -1 };
        // The % operator keeps the sign of its left side, so 4 is added and the remainder taken
        // again: -90 degrees gives -1, then 3, which selects cosine 0 and sine -1.
        const int k = int(((qint64(quarters) % 4) + 4) % 4);
        c = cosines[k];
        s = sines[k];
    } else {
        const double radians = degrees * std::numbers::pi / 180.0;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    return { v.x() * c - v.y() * s, v.x() * s + v.y() * c };
}

// Where a frame of the given size puts its anchor once turned about its centre and scaled.
QPointF anchor(QSizeF frame, QPointF offset, double degrees, double scale)
{
    // The turn is about the centre, the scaling about the frame's top-left corner. A 25 × 30 frame
    // with offset (15, 15) at 90 degrees has its centre at (12.5, 15); the difference (2.5, 0)
    // turns into (0, 2.5), so the anchor lies at (12.5, 17.5), or at (25, 35) with scale 2.
    const QPointF centre(frame.width() / 2, frame.height() / 2);
    return scale * (rotated(offset - centre, degrees) + centre);
}

// The match is case-sensitive, and a name outside the table gives Custom.
SymbolLabel::Position labelPosition(const QString &name)
{
    static const QHash<QString, SymbolLabel::Position> positions {
        { QStringLiteral("Bottom"), SymbolLabel::Bottom },
        { QStringLiteral("Right"), SymbolLabel::Right },
        { QStringLiteral("Top"), SymbolLabel::Top },
        { QStringLiteral("Left"), SymbolLabel::Left },
    };
    return positions.value(name, SymbolLabel::Custom);
}

// For the debug output only; a point destroyed in the meantime shows up as null.
QList<QObject *> plain(const QList<QPointer<QObject>> &points)
{
    QList<QObject *> objects;
    objects.reserve(points.size());
    for (const QPointer<QObject> &point : points)
        objects.append(point.data());
    return objects;
}

// A route point of the line, made as an edit of the page would make it.
RoutePoint *newOwnPoint(Line *line, QPoint location)
{
    // The point belongs to the line as its QObject parent and shares the line's history. It is not
    // on the route yet: the caller appends it, or registers its id before the route is read.
    auto *point = new RoutePoint(line, line->objectHistory());
    point->recordObjectCreated();
    point->setLocation(location);
    return point;
}

// A middle entry's place: the old views kept the top-left corner of a 10 × 10 handle.
QPoint midpointLocation(const QJsonObject &entry)
{
    // Adds half the handle's size to get from corner to centre, so x = 20 becomes 25. The sum is
    // made in 64 bits, as adding 5 to an int near its maximum would overflow.
    return { clampToInt(qint64(integer(entry.value(QStringLiteral("x")), 0)) + 5),
             clampToInt(qint64(integer(entry.value(QStringLiteral("y")), 0)) + 5) };
}

} // namespace

LegacyFlowsheetImporter::LegacyFlowsheetImporter(QObject *parent)
    : QObject(parent)
{
}

LegacyFlowsheetImporter::~LegacyFlowsheetImporter() = default;

// Turns a stored view file name into a class name: "pump.qml" becomes "Pump", while "textbox.qml"
// becomes "Textbox" and then, through the table, "TextBox". Empty input stays empty.
QString LegacyFlowsheetImporter::className(const QString &source)
{
    QString name = source;
    name.remove(QStringLiteral(".qml"), Qt::CaseSensitive);
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return classNameTable().value(name.toLower(), name);
}

// Shifts a Source or Sink so that its anchor stays at the same spot on the page although its frame
// has other dimensions now. Other classes keep their location. With a scale of 0 both anchors fall
// on the corner and nothing moves.
QPoint LegacyFlowsheetImporter::relocated(const QString &className, QPoint location,
                                          double rotationDegrees, double clearScale)
{
    // Sizes and anchor offsets at scale 1 and without rotation, the offsets measured from the
    // frame's top-left corner.
    struct Frames
    {
        QSizeF oldSize;
        QPointF oldOffset;
        QSizeF newSize;
        QPointF newOffset;
    };
    Frames frames;
    if (className == QLatin1String("Source"))
        frames = { { 25, 30 }, { 15, 15 }, { 20, 40 }, { 15, 20 } };
    else if (className == QLatin1String("Sink"))
        frames = { { 25, 30 }, { 10, 15 }, { 20, 40 }, { 0, 20 } };
    else
        return location;
    // A Source at (100, 100), turned 90 degrees at scale 1, has its old anchor at (12.5, 17.5) and
    // its new one at (10, 25). That gives (102.5, 92.5), rounded to (103, 93).
    const QPointF moved = QPointF(location)
        + anchor(frames.oldSize, frames.oldOffset, rotationDegrees, clearScale)
        - anchor(frames.newSize, frames.newOffset, rotationDegrees, clearScale);
    // std::round: halves away from zero.
    return { clampToInt(std::round(moved.x())), clampToInt(std::round(moved.y())) };
}

// The importer keeps no document state of its own, so there is nothing to write.
QJsonValue LegacyFlowsheetImporter::toJson(zel::JsonContext *)
{
    return QJsonObject();
}

void LegacyFlowsheetImporter::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    // The engine that made this singleton also holds the flowsheet it imports into.
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        qWarning() << "[flowsheet] The legacy importer has no engine; nothing is imported";
        return;
    }
    auto *flowSheet
        = zel::QmlSingletonStack::get(engine)->instance<FlowSheet>("app.flowsheet", "FlowSheet");
    importDocument(flowSheet, json, context);
}

// Takes the flowsheet as an argument and so needs no QML engine itself; flowSheet must not be
// null. Pages are added to those already there. Each new page is read back through
// activeSheetSpace(), which relies on createNewSheet() leaving it active.
void LegacyFlowsheetImporter::importDocument(FlowSheet *flowSheet, const QJsonValue &document,
                                             zel::JsonContext *context)
{
    qDebug() << "LegacyFlowsheetImporter::fromJson";
    const QJsonObject root = document.toObject();
    const QJsonValue sheets = root.value(QStringLiteral("allSheets"));
    // Only a missing key selects the single-page layout. An "allSheets" that is present but not an
    // array reads as an empty list and adds no page.
    if (sheets.isUndefined()) {
        qDebug() << "Running pre-historic flowsheet import";
        flowSheet->createNewSheet(QStringLiteral("Sheet 1"));
        SheetSpace *page = flowSheet->activeSheetSpace();
        {
            zel::ZelHistory::ClusterGuard cluster(page->history());
            importSymbols(root.value(QStringLiteral("allSymbols")), context, page);
            importLines(root.value(QStringLiteral("allLines")), context, page);
            // The old single page had no offset of its own: its view started at its top-left
            // symbol. Without symbols the page keeps the offset a new page has.
            const QList<QObject *> symbols = page->allSymbols()->objects();
            if (!symbols.isEmpty()) {
                int minX = std::numeric_limits<int>::max();
                int minY = std::numeric_limits<int>::max();
                for (QObject *object : symbols) {
                    if (auto *symbol = qobject_cast<Symbol *>(object)) {
                        minX = std::min(minX, symbol->location().x());
                        minY = std::min(minY, symbol->location().y());
                    }
                }
                // The page offset is the negated minimum of each axis, taken separately: symbols
                // at (120, 80) and (300, 40) give (-120, -40). Negating in 64 bits matters because
                // the smallest int has no positive counterpart.
                page->setLocation(QPoint(clampToInt(-qint64(minX)), clampToInt(-qint64(minY))));
            }
        }
        // Stands outside the braces so that the cluster guard is gone before the history is
        // emptied.
        page->history()->clear();
    } else {
        for (const QJsonValue &sheetValue : sheets.toArray()) {
            const QJsonObject sheet = sheetValue.toObject();
            flowSheet->createNewSheet(text(sheet.value(QStringLiteral("name"))));
            SheetSpace *page = flowSheet->activeSheetSpace();
            {
                zel::ZelHistory::ClusterGuard cluster(page->history());
                const QJsonObject location
                    = sheet.value(QStringLiteral("sheetLocation")).toObject();
                const int y = truncatedNumber(location.value(QStringLiteral("y")), 0);
                const int x = truncatedNumber(location.value(QStringLiteral("x")), 0);
                page->setLocation(QPoint(x, y));
                // Must run before importLines(), which looks up the points collected here by line
                // number.
                importSymbols(sheet.value(QStringLiteral("allSymbols")), context, page);
                importLines(sheet.value(QStringLiteral("allLines")), context, page);
                qDebug() << "LegacyFlowsheetImporter::fromJson"
                         << "Imported " << page->name();
            }
            page->history()->clear();
        }
    }
    // Line numbers have meaning only within one document, so the next import has to start with an
    // empty map.
    m_pointsByLineNumber.clear();
}

void LegacyFlowsheetImporter::importSymbols(const QJsonValue &symbols, zel::JsonContext *context,
                                            SheetSpace *page)
{
    for (const QJsonValue &symbolValue : symbols.toArray()) {
        const QJsonObject entry = symbolValue.toObject();
        // Resolved before the call to relocated(), which compares with the finished class names
        // "Source" and "Sink".
        const QString name = className(text(entry.value(QStringLiteral("source"))));
        const int y = truncatedNumber(entry.value(QStringLiteral("y")), 0);
        const int x = truncatedNumber(entry.value(QStringLiteral("x")), 0);
        // The frame correction uses this angle as it stands, while setRotation() below gets a
        // count of quarter turns from 0 to 3: 450 gives 1 and -90 gives 3.
        const int degrees = integer(entry.value(QStringLiteral("rotation")), 0);
        const double clearScale = number(entry.value(QStringLiteral("clearScale")), 0);
        const QPoint location = relocated(name, QPoint(x, y), degrees, clearScale);

        Symbol *symbol = page->createNewSymbol(name, location, SheetSpaceElement::TopLeft);
        symbol->setClearScale(clearScale);
        symbol->setComponentName(text(entry.value(QStringLiteral("componentName"))));
        symbol->setEnableOnPreview(boolean(entry.value(QStringLiteral("enableOnPreview")), false));
        // Any whole number of degrees: turns past a full one (and negative ones) wrap, a part
        // of a quarter turn is dropped.
        symbol->setRotation(Angles::Angle(((degrees / 90) % 4 + 4) % 4));
        // Here and for invertControl the fallback is the new symbol's own value, so a missing key
        // leaves it as it was created.
        symbol->setThreshold(number(entry.value(QStringLiteral("threshold")), symbol->threshold()));
        symbol->setInvertControl(
            boolean(entry.value(QStringLiteral("invertControl")), symbol->invertControl()));
        symbol->setCurrentVariant(text(entry.value(QStringLiteral("variant"))));

        const int parameterId = integer(entry.value(QStringLiteral("controlParameter")), 0);
        // The callback holds the symbol through a QPointer and does nothing if the symbol has been
        // destroyed by the time it runs. An object that is not a Parameter is passed on as null.
        const QPointer<Symbol> guarded(symbol);
        context->objectFromId(
            parameterId,
            [guarded](QObject *object) {
                if (guarded)
                    guarded->setControlParameter(qobject_cast<zel::Parameter *>(object));
            },
            false);
        symbol->additionalParameters()->fromJson(
            entry.value(QStringLiteral("additionalParameters")), context);

        zel::ZelList *points = symbol->symbolPoints();
        const qsizetype pointCount = points ? points->size() : 0;
        const QJsonArray pointEntries = entry.value(QStringLiteral("symbolPoints")).toArray();
        for (qsizetype i = 0; i < pointEntries.size(); ++i) {
            // Surplus entries share the last point, so that their ids and line numbers still lead
            // somewhere: with two points, entries 0, 1 and 2 map to points 0, 1 and 1.
            QObject *point = pointCount == 0
                ? nullptr
                : points->get(int(std::min<qsizetype>(i, pointCount - 1)));
            const QJsonValue pointEntry = pointEntries.at(i);
            // An entry has one of three shapes: an object with "@id", an object listing the line
            // numbers attached to the point, or the bare id as a number.
            if (pointEntry.isObject()) {
                const QJsonObject pointObject = pointEntry.toObject();
                if (pointObject.contains(QStringLiteral("@id"))) {
                    const int id = integer(pointObject.value(QStringLiteral("@id")), 0);
                    if (point)
                        qDebug() << "Register SymbolPoint" << id << point;
                    else
                        qDebug() << "Register SymbolPoint" << id << "<null>";
                    // A symbol without points has nothing to register under the id; its lines
                    // end on an empty slot and go in the clean-up.
                    if (point)
                        context->registerObjectId(point, id);
                } else {
                    const QJsonArray numbers
                        = pointObject.value(QStringLiteral("attachedLineNums")).toArray();
                    // The order of appending counts, as importLines() takes the first point under
                    // a number as the line's start and the last as its end. A null point is
                    // appended too and later gives an empty slot.
                    for (const QJsonValue &numberValue : numbers) {
                        int lineNumber = 0;
                        if (wholeNumber(numberValue, &lineNumber))
                            m_pointsByLineNumber[lineNumber].append(point);
                    }
                }
            } else if (pointEntry.isDouble() && point) {
                context->registerObjectId(point, integer(pointEntry, 0));
            }
        }

        // Old symbols kept the label keys among their own until "labelProperties" came.
        QJsonObject label = entry.value(QStringLiteral("labelProperties")).toObject();
        // An empty "labelProperties" object counts as missing.
        if (label.isEmpty())
            label = entry;
        SymbolLabel *symbolLabel = symbol->label();
        symbolLabel->setWidth(truncatedNumber(label.value(QStringLiteral("width")), 50));
        symbolLabel->setShowDescriptions(
            boolean(label.value(QStringLiteral("showDescriptions")), false));
        // "labelVisible" wins over "labelVisibility". With neither key the label is shown; a key
        // that is present but not a boolean hides it.
        bool visible = true;
        if (label.contains(QStringLiteral("labelVisible")))
            visible = boolean(label.value(QStringLiteral("labelVisible")), false);
        else if (label.contains(QStringLiteral("labelVisibility")))
            visible = boolean(label.value(QStringLiteral("labelVisibility")), false);
        symbolLabel->setVisible(visible);
        symbolLabel->setParamVisible(
            boolean(label.value(QStringLiteral("controlLabelVisibility")), true));
        // A missing or non-string value means Bottom, whereas an unknown string becomes Custom
        // through labelPosition().
        const QJsonValue position = label.value(QStringLiteral("labelLocation"));
        symbolLabel->setPosition(
            labelPosition(position.isString() ? position.toString() : QStringLiteral("Bottom")));
        const int labelY = truncatedNumber(label.value(QStringLiteral("y")), 0);
        const int labelX = truncatedNumber(label.value(QStringLiteral("x")), 0);
        symbolLabel->setLocation(QPoint(labelX, labelY));
    }
}

void LegacyFlowsheetImporter::importLines(const QJsonValue &lines, zel::JsonContext *context,
                                          SheetSpace *page)
{
    for (const QJsonValue &lineValue : lines.toArray()) {
        const QJsonObject entry = lineValue.toObject();
        auto *line = new Line(page, page->history());
        line->recordObjectCreated();
        zel::ZelList *routePoints = line->routePoints();
        const QJsonValue routeValue = entry.value(QStringLiteral("routePoints"));

        // The key that is present tells the three line layouts apart, tested in this order. A line
        // with none of them keeps an empty route.
        if (entry.contains(QStringLiteral("ownPoints"))) {
            // The line's own points are created and registered under their ids first, so that the
            // route read afterwards can refer to them.
            for (const QJsonValue &ownValue : entry.value(QStringLiteral("ownPoints")).toArray()) {
                const QJsonObject own = ownValue.toObject();
                const QPoint at(truncatedNumber(own.value(QStringLiteral("xLocation")), 0),
                                truncatedNumber(own.value(QStringLiteral("yLocation")), 0));
                RoutePoint *point = newOwnPoint(line, at);
                context->registerObjectId(point, integer(own.value(QStringLiteral("@id")), 0));
            }
            routePoints->fromJson(routeValue, context);
        } else if (entry.contains(QStringLiteral("symbolPointBegin"))) {
            const QJsonArray route = routeValue.toArray();
            const qsizetype n = route.size();
            const QPointer<Line> guarded(line);
            // Appends an empty slot at once and fills it when the id resolves, so the indices of
            // the points that follow are right whenever that happens. The inner callback captures
            // by value because it may outlive this loop pass. An object that is not a RoutePoint
            // leaves the slot null.
            const auto endAt = [&](int index, const QString &key) {
                routePoints->append(nullptr);
                context->objectFromId(
                    integer(entry.value(key), 0),
                    [guarded, index](QObject *object) {
                        if (guarded)
                            guarded->replaceRoutePoint(index, qobject_cast<RoutePoint *>(object));
                    },
                    false);
            };
            // The first and last route entries serve only as positions, their points coming from
            // the two keys. With four entries, 0 and 3 are the ends, and 1 and 2 become points of
            // the line itself.
            for (qsizetype i = 0; i < n; ++i) {
                if (i == 0) {
                    endAt(int(i), QStringLiteral("symbolPointBegin"));
                } else if (i == n - 1) {
                    endAt(int(i), QStringLiteral("symbolPointEnd"));
                } else {
                    const QJsonObject middle = route.at(i).toObject();
                    RoutePoint *point = newOwnPoint(line, midpointLocation(middle));
                    routePoints->append(point);
                    const int id = integer(middle.value(QStringLiteral("@id")), 0);
                    qDebug() << "Register Midpoint" << id;
                    context->registerObjectId(point, id);
                }
            }
        } else if (entry.contains(QStringLiteral("lineNumberId"))) {
            const int lineNumber = integer(entry.value(QStringLiteral("lineNumberId")), 0);
            const QJsonArray route = routeValue.toArray();
            const qsizetype n = route.size();
            for (qsizetype i = 0; i < n; ++i) {
                // A number that no point was attached to gives an empty slot, which the clean-up
                // removes with the line.
                const QList<QPointer<QObject>> attached = m_pointsByLineNumber.value(lineNumber);
                if (i == 0) {
                    qDebug() << "startPoint" << plain(attached);
                    // With a single attached point, first() and last() are the same, so both ends
                    // get that point.
                    routePoints->append(attached.isEmpty() ? nullptr : attached.first().data());
                } else if (i == n - 1) {
                    qDebug() << "endPoint" << plain(attached);
                    routePoints->append(attached.isEmpty() ? nullptr : attached.last().data());
                } else {
                    const QJsonObject middle = route.at(i).toObject();
                    RoutePoint *point = newOwnPoint(line, midpointLocation(middle));
                    const QJsonArray numbers
                        = middle.value(QStringLiteral("attachedLineNums")).toArray();
                    for (const QJsonValue &numberValue : numbers) {
                        int other = 0;
                        if (wholeNumber(numberValue, &other) && other != lineNumber)
                            m_pointsByLineNumber[other].append(point);
                    }
                    routePoints->append(point);
                }
            }
        }

        line->setLineWidth(integer(entry.value(QStringLiteral("lineWidth")), 0));
        // Without the key the line keeps the colour it was created with.
        if (entry.contains(QStringLiteral("activeColor")))
            line->setActiveColor(QColor(text(entry.value(QStringLiteral("activeColor")))));
        if (boolean(entry.value(QStringLiteral("dotted")), false))
            line->setStrokeStylePattern(Qt::DashLine);
        line->findRoute();
        page->allLines()->append(line);
    }
    // Waits until the loop is done, because a later line may still end on a middle point of an
    // earlier one.
    page->removeInvalidLines();
}
