#include "app/flowsheet/sheetspace.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspaceelement.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"

#include <QJsonArray>

#include <QJsonObject>
#include <QPointer>

namespace {

const zel::JsonTypeRegistration<SheetSpace> s_type(QStringLiteral("SheetSpace"));

zel::ObjectFactoryRegistry *parentRegistryOf(QObject *parent)
{
    if (auto *flowSheet = qobject_cast<FlowSheet *>(parent))
        return flowSheet->factoryRegistry();
    return nullptr;
}

} // namespace

SheetSpace::SheetSpace(QObject *parent, const QString &name)
    : zel::ZelObject(parent, nullptr)
    , m_factoryRegistry(nullptr, parentRegistryOf(parent))
    , m_allSymbols(this, &m_history)
    , m_allLines(this, &m_history)
{
    for (zel::ZelList *list : { &m_allSymbols, &m_allLines }) {
        list->setObjectOwnership(true);
        list->setObjectParent(this);
    }
    m_allSymbols.setTypeHint(QStringLiteral("Symbol"));
    m_allSymbols.setElementType(&Symbol::staticMetaObject);
    m_allLines.setTypeHint(QStringLiteral("Line"));
    setName(name);
    m_factoryRegistry.registerDefaultFactory<SheetSpaceElement, zel::ZelHistory *>(&m_history);
    // A line's own points are read through the page's context like everything else on it.
    m_factoryRegistry.registerDefaultFactory<RoutePoint, zel::ZelHistory *>(&m_history);
    // A symbol's component is made by its class from the symbol's "component" object.
    m_factoryRegistry.registerDefaultFactory<ComponentSettings, zel::ZelHistory *>(&m_history);
    m_history.setFactoryRegistry(&m_factoryRegistry);
    setObjectHistory(&m_history);
}

SheetSpace::SheetSpace(QObject *parent)
    : SheetSpace(parent, QStringLiteral("Sheet"))
{
}

SheetSpace::SheetSpace()
    : SheetSpace(nullptr, QStringLiteral("Sheet"))
{
}

SheetSpace::~SheetSpace()
{
    // What the elements record while they go is no edit: the history goes with them.
    disconnect(&m_history, &zel::ZelHistory::changed, nullptr, nullptr);
    disconnect(m_focusDestroyed);
    disconnect(m_drawLineDestroyed);
    disconnect(m_hoveredDestroyed);
    m_focusItem = nullptr;
    m_drawLine = nullptr;
    m_hoveredRoutePoint = nullptr;
    // Lines first: they end on points of the symbols. The page stays in its history meanwhile,
    // so that the elements, which name it as their parent there, go without complaint; what
    // they record goes with the history.
    m_allLines.clear();
    m_allSymbols.clear();
    // Elements of this history that no list holds go before the history does.
    const QList<zel::ZelObject *> children
        = findChildren<zel::ZelObject *>(Qt::FindDirectChildrenOnly);
    for (const QPointer<zel::ZelObject> &child :
         QList<QPointer<zel::ZelObject>>(children.cbegin(), children.cend())) {
        if (child && child != &m_allLines && child != &m_allSymbols
            && child->objectHistory() == &m_history)
            delete child.data();
    }
    setObjectHistory(nullptr);
    updateNameInCategory(m_name, QString());
}

FlowSheet *SheetSpace::flowSheet() const
{
    return qobject_cast<FlowSheet *>(parent());
}

void SheetSpace::updateNameInCategory(const QString &oldName, const QString &newName)
{
    if (FlowSheet *category = flowSheet())
        category->updateName(this, oldName, newName);
}

void SheetSpace::setName(const QString &name)
{
    if (m_name == name)
        return;
    const QString oldName = std::exchange(m_name, name);
    updateNameInCategory(oldName, name);
    emit nameChanged();
}

void SheetSpace::setLocation(QPoint location)
{
    // Views write back every pan, and read it back on the signal: it goes out also unchanged.
    m_location = location;
    emit locationChanged();
}

void SheetSpace::setScale(double scale)
{
    m_scale = scale;
    emit scaleChanged();
}

void SheetSpace::setDimensions(QSize dimensions)
{
    m_dimensions = dimensions;
    emit dimensionsChanged();
}

void SheetSpace::setFocusItem(SheetSpaceElement *element)
{
    if (m_focusItem == element)
        return;
    disconnect(m_focusDestroyed);
    m_focusItem = element;
    if (element) {
        m_focusDestroyed
            = connect(element, &QObject::destroyed, this, &SheetSpace::focusItemDestroyedHandler);
    }
    emit focusItemChanged();
}

void SheetSpace::focusItemDestroyedHandler(QObject *o)
{
    Q_ASSERT(m_focusItem == o);
    Q_UNUSED(o);
    m_focusItem = nullptr;
    emit focusItemChanged();
}

void SheetSpace::setDrawLine(Line *line)
{
    if (m_hoveredRoutePoint) {
        disconnect(m_hoveredDestroyed);
        m_hoveredRoutePoint = nullptr;
        emit hoveredRoutePointChanged();
    }
    if (m_drawLine == line)
        return;
    recordRefChange(propertyIndex<SheetSpace, "drawLine">(), m_drawLine, line);
    disconnect(m_drawLineDestroyed);
    m_drawLine = line;
    if (line) {
        m_drawLineDestroyed = connect(line, &zel::ZelObject::zelObjectDestroyed, this,
                                      &SheetSpace::drawLineDestroyedHandler);
    }
    emit drawLineChanged();
}

void SheetSpace::drawLineDestroyedHandler(zel::ZelObject *line)
{
    recordRefChange(propertyIndex<SheetSpace, "drawLine">(), line, nullptr);
    disconnect(m_drawLineDestroyed);
    m_drawLine = nullptr;
    emit drawLineChanged();
    // A line removed while it was drawn (a delete of the selection takes it as invalid) ends
    // the drawing: its cluster must not stay open, which would block every undo.
    if (m_drawCluster) {
        m_drawCluster = false;
        m_history.endCluster();
    }
}

void SheetSpace::setHoveredRoutePoint(RoutePoint *point)
{
    if (m_hoveredRoutePoint == point)
        return;
    disconnect(m_hoveredDestroyed);
    m_hoveredRoutePoint = point;
    if (point) {
        m_hoveredDestroyed = connect(point, &QObject::destroyed, this,
                                     &SheetSpace::hoveredRoutePointDestroyedHandler);
        // The free end of the line being drawn snaps onto the hovered point.
        if (m_drawLine && m_drawLine->routePoints()->size() > 0) {
            auto *end = qobject_cast<RoutePoint *>(
                m_drawLine->routePoints()->get(m_drawLine->routePoints()->size() - 1));
            if (end && end != point) {
                end->setLocation(point->absoluteLocation());
                end->setDirection(point->direction());
            }
        }
    }
    emit hoveredRoutePointChanged();
}

void SheetSpace::hoveredRoutePointDestroyedHandler(QObject *o)
{
    Q_ASSERT(m_hoveredRoutePoint == o);
    Q_UNUSED(o);
    m_hoveredRoutePoint = nullptr;
    emit hoveredRoutePointChanged();
}

void SheetSpace::removeInvalidLines()
{
    bool removed = true;
    while (removed && m_allLines.size() > 0) {
        removed = false;
        int index = 0;
        while (index < m_allLines.size()) {
            auto *line = qobject_cast<Line *>(m_allLines.get(index));
            if (!line || line->isInvalid()) {
                m_allLines.remove(index);
                removed = true;
            } else {
                ++index;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Editing operations

void SheetSpace::selectAll(bool v)
{
    for (QObject *object : m_allSymbols.objects()) {
        if (auto *symbol = qobject_cast<Symbol *>(object)) {
            symbol->setSelected(v);
            if (SymbolLabel *label = symbol->label())
                label->setSelected(false);
        }
    }
    for (QObject *object : m_allLines.objects()) {
        if (auto *line = qobject_cast<Line *>(object))
            line->setSelected(v);
    }
}

void SheetSpace::selectOne(SheetSpaceElement *v)
{
    selectAll(false);
    setFocusItem(v);
    if (v)
        v->setSelected(true);
}

void SheetSpace::selectAllInArea(QPoint startPoint, QPoint endPoint)
{
    const int left = std::min(startPoint.x(), endPoint.x());
    const int right = std::max(startPoint.x(), endPoint.x());
    const int top = std::min(startPoint.y(), endPoint.y());
    const int bottom = std::max(startPoint.y(), endPoint.y());
    const auto inside = [&](QPoint p) {
        return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
    };
    for (QObject *object : m_allSymbols.objects()) {
        if (auto *symbol = qobject_cast<Symbol *>(object)) {
            const bool in = inside(symbol->center());
            symbol->setSelected(in);
            if (SymbolLabel *label = symbol->label())
                label->setSelected(in);
        }
    }
    for (QObject *object : m_allLines.objects()) {
        auto *line = qobject_cast<Line *>(object);
        if (!line || line->routePoints()->size() < 2)
            continue;
        zel::ZelList *points = line->routePoints();
        auto *first = qobject_cast<RoutePoint *>(points->get(0));
        auto *last = qobject_cast<RoutePoint *>(points->get(points->size() - 1));
        line->setSelected(first && last && inside(first->absoluteLocation())
                          && inside(last->absoluteLocation()));
    }
}

void SheetSpace::selectNearbyElements(QPoint location)
{
    for (QObject *object : m_allSymbols.objects()) {
        if (auto *symbol = qobject_cast<Symbol *>(object))
            symbol->setSelected(symbol->isNear(location));
    }
    // The last line is the one being drawn while a line is drawn: it stays as it is.
    const QList<QObject *> lines = m_allLines.objects();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (auto *line = qobject_cast<Line *>(lines.at(i)))
            line->setSelected(line->hitTest(location, false, 20));
    }
}

void SheetSpace::clearFocusItem()
{
    setFocusItem(nullptr);
}

Line *SheetSpace::checkLineOnPoint(QPoint location, bool doubleClick)
{
    const QPoint snapped = snapToGrid(location);
    // The point a double click inserts is one undo step.
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    const QList<QObject *> lines = m_allLines.objects();
    for (QObject *object : lines) {
        auto *line = qobject_cast<Line *>(object);
        if (line && line->hitTest(snapped, doubleClick, 8))
            return line;
    }
    return nullptr;
}

QPoint SheetSpace::snapToGrid(QPoint point)
{
    return QPoint(flowsheet::snapCoordinate(point.x()), flowsheet::snapCoordinate(point.y()));
}

Line *SheetSpace::createNewLine(RoutePoint *startPoint)
{
    if (!startPoint)
        return nullptr;
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    auto *line = new Line(this, &m_history, startPoint);
    m_allLines.append(line);
    return line;
}

Symbol *SheetSpace::createNewSymbol(QString className, QPoint location,
                                    SheetSpaceElement::Origin locationOrigin)
{
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    auto *symbol = new Symbol(this, &m_history, className, location, locationOrigin);
    m_allSymbols.append(symbol);
    return symbol;
}

Symbol *SheetSpace::createNewSymbol(QString className, QPoint location)
{
    return createNewSymbol(std::move(className), location, SheetSpaceElement::Center);
}

void SheetSpace::removeElement(Line *line)
{
    const int index = line ? m_allLines.indexOf(line) : -1;
    if (index < 0)
        return;
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    m_allLines.remove(index);
}

void SheetSpace::removeElement(Symbol *symbol)
{
    const int index = symbol ? m_allSymbols.indexOf(symbol) : -1;
    if (index < 0)
        return;
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    m_allSymbols.remove(index);
}

void SheetSpace::removeElement(SheetSpaceElement *element)
{
    if (auto *line = qobject_cast<Line *>(element))
        removeElement(line);
    else if (auto *symbol = qobject_cast<Symbol *>(element))
        removeElement(symbol);
}

void SheetSpace::removeSelection()
{
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    if (m_focusItem)
        setFocusItem(nullptr);
    // From the end: removing a symbol may take others with it (a sub-sheet's points), so the
    // next index never passes the new end of the list.
    for (int index = m_allSymbols.size() - 1; index >= 0;) {
        auto *symbol = qobject_cast<Symbol *>(m_allSymbols.get(index));
        if (symbol && symbol->selected())
            m_allSymbols.remove(index);
        index = std::min(index - 1, m_allSymbols.size() - 1);
    }
    bool removed = true;
    while (removed && m_allLines.size() > 0) {
        removed = false;
        int index = 0;
        while (index < m_allLines.size()) {
            auto *line = qobject_cast<Line *>(m_allLines.get(index));
            if (!line || line->selected() || line->isInvalid()) {
                m_allLines.remove(index);
                removed = true;
            } else {
                ++index;
            }
        }
    }
}

LocationRecord SheetSpace::recordSelectedObjectsLocation()
{
    LocationRecord record;
    for (QObject *object : m_allSymbols.objects()) {
        auto *symbol = qobject_cast<Symbol *>(object);
        if (symbol && symbol->selected())
            symbol->recordLocation(record);
    }
    for (QObject *object : m_allLines.objects()) {
        auto *line = qobject_cast<Line *>(object);
        if (line && line->selected())
            line->recordLocation(record);
    }
    return record;
}

void SheetSpace::updateSelectedObjectsLocation(QPoint vec, LocationRecord rec)
{
    // No cluster of its own: the view calls this on every pointer move and keeps one open for
    // the whole drag; without it the moves of a quick drag merge by time.
    for (QObject *object : m_allSymbols.objects()) {
        auto *symbol = qobject_cast<Symbol *>(object);
        if (!symbol || !symbol->selected())
            continue;
        const QPoint from = rec.location(symbol);
        symbol->setLocationSnapped(QPoint(flowsheet::saturatedAdd(from.x(), vec.x()),
                                          flowsheet::saturatedAdd(from.y(), vec.y())));
    }
    for (QObject *object : m_allLines.objects()) {
        auto *line = qobject_cast<Line *>(object);
        if (line && line->selected())
            line->updateLocation(vec, rec);
    }
}

zel::ZelList *SheetSpace::listOf(SheetSpaceElement *e)
{
    if (qobject_cast<Line *>(e))
        return &m_allLines;
    if (qobject_cast<Symbol *>(e))
        return &m_allSymbols;
    return nullptr;
}

void SheetSpace::moveToFront(SheetSpaceElement *e)
{
    zel::ZelList *list = listOf(e);
    if (!list)
        return;
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    // The target is the place before which it goes: the end. The last element stays; one of
    // another page makes the list warn about its index unless the list is empty.
    list->move(list->indexOf(e), list->size());
}

void SheetSpace::moveToBack(SheetSpaceElement *e)
{
    zel::ZelList *list = listOf(e);
    if (!list)
        return;
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    // The first element stays; one of another page (index -1) is no move either.
    list->move(list->indexOf(e), 0);
}

void SheetSpace::redrawAll()
{
    for (QObject *object : m_allSymbols.objects()) {
        if (auto *symbol = qobject_cast<Symbol *>(object))
            emit symbol->updateVisual();
    }
    for (QObject *object : m_allLines.objects()) {
        if (auto *line = qobject_cast<Line *>(object))
            emit line->redraw();
    }
}

const Line *SheetSpace::getLastLine()
{
    if (m_allLines.size() == 0)
        return nullptr;
    return qobject_cast<Line *>(m_allLines.get(m_allLines.size() - 1));
}

QJsonValue SheetSpace::copy(zel::NameRegistry *env)
{
    QList<Symbol *> symbols;
    for (QObject *object : m_allSymbols.objects()) {
        auto *symbol = qobject_cast<Symbol *>(object);
        if (symbol && symbol->selected())
            symbols.append(symbol);
    }
    QList<Line *> lines;
    for (QObject *object : m_allLines.objects()) {
        auto *line = qobject_cast<Line *>(object);
        if (line && line->selected())
            lines.append(line);
    }
    // Ids of its own, so that a copy means the same wherever it is pasted; named objects go by
    // name, so that a pasted symbol keeps its control parameter. Without a name registry there
    // are no names to write.
    FlowSheet *owner = flowSheet();
    zel::JsonContext context(owner ? owner->factoryRegistry() : &m_factoryRegistry, env, nullptr,
                             env != nullptr);
    QJsonArray symbolArray;
    for (Symbol *symbol : symbols)
        symbolArray.append(context.toJson(symbol));
    QJsonArray lineArray;
    for (Line *line : lines)
        lineArray.append(context.toJson(line));
    QJsonObject json;
    json.insert(QStringLiteral("symbols"), symbolArray);
    json.insert(QStringLiteral("lines"), lineArray);
    return json;
}

void SheetSpace::paste(zel::NameRegistry *env, QJsonValue json)
{
    zel::ZelHistory::ClusterGuard cluster(&m_history);
    QList<Symbol *> symbols;
    QList<QJsonObject> symbolsRead;
    QList<Line *> lines;
    if (!json.isObject())
        qWarning() << "[flowsheet] Nothing to paste: the clipboard holds no flowsheet selection";
    const QJsonObject object = json.toObject();
    const QJsonValue symbolsJson = object.value(QStringLiteral("symbols"));
    const QJsonValue linesJson = object.value(QStringLiteral("lines"));
    if (json.isObject() && !(symbolsJson.isArray() && linesJson.isArray()))
        qWarning() << "[flowsheet] The pasted selection lacks its \"symbols\" or \"lines\" array";
    {
        // The clipboard's ids mean something within this paste only. The context and its table
        // go before the elements are listed, so that every reference that did not resolve is
        // null by then.
        zel::JsonContext context(&m_factoryRegistry, env, nullptr, false);
        // The element type refuses any other class before anything is made.
        for (const QJsonValue &element : symbolsJson.toArray()) {
            if (!element.isObject()) {
                qWarning() << "[flowsheet] Pasted symbol that is no JSON object left out";
                continue;
            }
            QObject *made = context.constructFromJson(QStringLiteral("Symbol"), element, this,
                                                      &Symbol::staticMetaObject);
            if (auto *symbol = qobject_cast<Symbol *>(made)) {
                symbols.append(symbol);
                symbolsRead.append(element.toObject());
            } else {
                delete made;
            }
        }
        for (const QJsonValue &element : linesJson.toArray()) {
            if (!element.isObject()) {
                qWarning() << "[flowsheet] Pasted line that is no JSON object left out";
                continue;
            }
            QObject *made = context.constructFromJson(QStringLiteral("Line"), element, this,
                                                      &Line::staticMetaObject);
            if (auto *line = qobject_cast<Line *>(made))
                lines.append(line);
            else
                delete made;
        }
    }
    // The context is gone: a parameter made later under a missing name binds nothing, so
    // what did not resolve now never will.
    QStringList missing;
    for (qsizetype i = 0; i < symbols.size(); ++i)
        missing.append(symbols.at(i)->dropUnresolvedParameters(symbolsRead.at(i)));
    missing.removeDuplicates();
    if (!missing.isEmpty()) {
        qWarning().noquote() << "[flowsheet] pasted selection names parameters that do not exist:"
                             << missing.join(QStringLiteral(", "));
    }
    selectAll(false);
    for (Symbol *symbol : std::as_const(symbols)) {
        symbol->setSelected(true);
        m_allSymbols.append(symbol);
    }
    for (Line *line : std::as_const(lines)) {
        if (line->routePoints()->size() > 1)
            line->setSelected(true);
        line->removeNullRoutePoints();
        m_allLines.append(line);
    }
    removeInvalidLines();
}

QStringList SheetSpace::dropUnresolvedParameters(zel::JsonContext *context, const QJsonValue &json)
{
    QStringList missing;
    if (!context)
        return missing;
    const QJsonArray symbolsJson = json.toObject().value(QStringLiteral("symbols")).toArray();
    for (const QJsonValue &element : symbolsJson) {
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(QStringLiteral("@id"));
        if (!id.isDouble())
            continue;
        // Only what the page holds: the id may name an object of another body of data.
        auto *symbol = qobject_cast<Symbol *>(context->objectFromIdDontWait(id.toInt(0)));
        if (symbol && m_allSymbols.contains(symbol))
            missing.append(symbol->dropUnresolvedParameters(object));
    }
    missing.removeDuplicates();
    // What is still waiting for a name would fill a row by its old place, or bind whatever
    // later takes the name: the context's own registry goes now, with every pending reference.
    zel::JsonObjectRegistry *registry = context->objectRegistry();
    if (registry->parent() == context)
        delete registry;
    return missing;
}

void SheetSpace::beginDrawLine(RoutePoint *startPoint)
{
    if (m_drawLine || !startPoint)
        return;
    // Left open until the line is ended or abandoned: the whole drawing is one undo step.
    m_history.beginCluster();
    m_drawCluster = true;
    selectAll(false);
    Line *line = createNewLine(startPoint);
    setDrawLine(line);
}

void SheetSpace::endDrawLine(RoutePoint *endPoint)
{
    if (!m_drawLine)
        return;
    Line *line = m_drawLine;
    line->replaceRoutePoint(line->routePoints()->size() - 1, endPoint);
    selectAll(false);
    setFocusItem(line);
    line->setSelected(true);
    setDrawLine(nullptr);
    if (std::exchange(m_drawCluster, false))
        m_history.endCluster();
}

void SheetSpace::cancelDrawLine()
{
    if (!m_drawLine)
        return;
    if (std::exchange(m_drawCluster, false))
        m_history.endCluster();
    m_history.rewindCluster();
    // Nothing of the abandoned line can come back.
    m_history.trim();
}

QJsonValue SheetSpace::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("locationX"), m_location.x());
    json.insert(QStringLiteral("locationY"), m_location.y());
    json.insert(QStringLiteral("scale"), m_scale);
    json.insert(QStringLiteral("symbols"), m_allSymbols.toJson(context));
    json.insert(QStringLiteral("lines"), m_allLines.toJson(context));
    return json;
}

void SheetSpace::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    zel::JsonContext child(context);
    child.setFactoryRegistry(&m_factoryRegistry);
    {
        zel::ZelHistory::ClusterGuard cluster(&m_history);
        setName(object.value(QStringLiteral("name")).toString(m_name));
        const int y = object.value(QStringLiteral("locationY")).toInt(m_location.y());
        const int x = object.value(QStringLiteral("locationX")).toInt(m_location.x());
        setLocation(QPoint(x, y));
        setScale(object.value(QStringLiteral("scale")).toDouble(m_scale));
        m_allSymbols.fromJson(object.value(QStringLiteral("symbols")), &child);
        m_allLines.fromJson(object.value(QStringLiteral("lines")), &child);
        // A whole document cleans up once all of it is read (references between pages).
        const FlowSheet *owner = flowSheet();
        if (owner && owner->isReading())
            return;
        removeInvalidLines();
    }
    // What was read cannot be undone.
    m_history.clear();
}

SheetSpace *findParentSheetSpace(QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *page = qobject_cast<SheetSpace *>(object))
            return page;
    }
    return nullptr;
}
