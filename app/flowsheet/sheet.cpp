/*
 * Mirrors the free sources and sinks of a linked page as connection points on the outline of the
 * symbol that stands for that page. The listed symbols, the symbol's points, the labels and the
 * active areas run in parallel: index i means the same connection in all four, so additions,
 * removals and moves must touch them together. The linked page's list signals drive additions and
 * removals, and componentsChanged then lays the points out along the edges. Flow arriving at a
 * point is passed to the source at that index, and flow reaching a sink leaves through its point.
 */
#include "app/flowsheet/sheet.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/zellist.h"

#include <QJsonObject>
#include <QTimer>

namespace {

const zel::JsonTypeRegistration<Sheet> s_type(QStringLiteral("Sheet"));

// Gives null also for a symbol whose destructor has got down to QObject, so a handler that may
// receive one has to go on with the plain pointer.
Symbol *symbolOf(QObject *o)
{
    return qobject_cast<Symbol *>(o);
}

// A symbol without a component is neither sink nor source, since qobject_cast passes null through.
bool isSink(const Symbol *symbol)
{
    return qobject_cast<Sink *>(symbol->component()) != nullptr;
}

bool isSource(const Symbol *symbol)
{
    return qobject_cast<Source *>(symbol->component()) != nullptr;
}

} // namespace

Sheet::Sheet(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Sheet"));
    setDimensions(QSize(240, 240));
    setAreaCount(0);
    setSheet(true);
    if (Symbol *owner = symbolOf(parent))
        connect(this, &Sheet::sheetSpaceChanged, owner, &Symbol::updateVisual);
    // A direct connection: a new point has its place on the outline before the emit returns. Moves
    // and redraws of the symbols go through delayedUpdate() instead.
    connect(this, &Sheet::componentsChanged, this, &Sheet::updateSymbolPoints);
}

Sheet::~Sheet() = default;

// Takes down everything tied to the old page, then fills the lists from the new one; null only
// unlinks. Setting the same page again does nothing.
void Sheet::setSheetSpace(SheetSpace *page)
{
    if (m_sheetSpace == page)
        return;
    if (m_sheetSpace) {
        disconnect(m_sheetSpace, &QObject::destroyed, this, &Sheet::sheetSpaceDestroyedHandler);
        zel::ZelList *symbols = m_sheetSpace->allSymbols();
        disconnect(symbols, &zel::ZelList::objectAdded, this, &Sheet::componentAddedHandler);
        disconnect(symbols, &zel::ZelList::objectRemoved, this, &Sheet::componentRemovedHandler);
        clearComponents();
        // The old page's symbols are no connections of this sheet any more.
        for (QObject *object : symbols->objects()) {
            if (Symbol *symbol = symbolOf(object))
                disconnect(symbol, &Symbol::includeInNestedSheetChanged, this,
                           &Sheet::includeInNestedSheetChangedHandler);
        }
        // Only when an old page is replaced: on the first link after a read the waiting ids must
        // survive, because addComponent() hands them out below.
        dropPendingIds();
    }
    // Set before the loop below, as componentAddedHandler() turns away symbols whose page is not
    // m_sheetSpace.
    m_sheetSpace = page;
    if (page) {
        connect(page, &QObject::destroyed, this, &Sheet::sheetSpaceDestroyedHandler);
        zel::ZelList *symbols = page->allSymbols();
        connect(symbols, &zel::ZelList::objectAdded, this, &Sheet::componentAddedHandler);
        connect(symbols, &zel::ZelList::objectRemoved, this, &Sheet::componentRemovedHandler);
        clearComponents();
        const QList<QObject *> objects = symbols->objects();
        for (QObject *object : objects)
            componentAddedHandler(object);
    }
    emit sheetSpaceChanged();
}

void Sheet::sheetSpaceDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_sheetSpace == o, "Sheet::sheetSpaceDestroyedHandler", "m_sheetSpace == o");
    Q_UNUSED(o);
    // The page has emptied its list before it went: nothing is listed any more.
    m_sheetSpace = nullptr;
    dropPendingIds();
    emit sheetSpaceChanged();
}

// Called for each symbol of the page on linking, for later additions, and when a symbol is
// switched back to being included. Symbols already listed, or neither source nor sink, are
// ignored.
void Sheet::componentAddedHandler(QObject *o)
{
    Symbol *symbol = symbolOf(o);
    if (!symbol || m_components.indexOf(symbol) >= 0 || !(isSink(symbol) || isSource(symbol)))
        return;
    // Only the linked page's own symbols are connections of this sheet.
    if (!m_sheetSpace || findParentSheetSpace(symbol->parent()) != m_sheetSpace)
        return;
    // Connected before the inclusion test, so that a symbol left out now can still come in later.
    // It stays connected when the symbol is taken off the list, hence the unique connection for
    // the next pass through here.
    connect(symbol, &Symbol::includeInNestedSheetChanged, this,
            &Sheet::includeInNestedSheetChangedHandler, Qt::UniqueConnection);
    if (!symbol->includeInNestedSheet())
        return;
    addComponent(symbol);
    setAreaCount(areaCount() + 1);
    refillAreas();
    emit componentsChanged();
}

// Appends to the component, point and label lists in one go, which keeps their indexes equal. The
// caller raises the area count and emits componentsChanged, which gives the point its real offset
// and direction.
void Sheet::addComponent(Symbol *symbol)
{
    m_components.append(symbol);
    Symbol *owner = this->symbol();
    auto *point = new SymbolPoint(parent(), objectHistory(), QPoint(0, 0), Angles::Unknown);
    point->recordObjectCreated();
    symbolPoints()->append(point);
    if (owner)
        point->setLocation(owner->location());
    // After the append, since the id is looked up by the point's index and given to the object
    // found there.
    registerPendingId(symbolPoints()->size() - 1);

    SheetLabel label;
    label.m_labelName = symbol->componentName();
    // A source on the linked page is where flow enters it, so it counts as an input; a sink is an
    // output.
    label.m_input = !isSink(symbol);
    m_labels.append(QVariant::fromValue(label));

    if (auto *sink = qobject_cast<Sink *>(symbol->component()))
        connect(sink, &Sink::activated, this, &Sheet::sinkPropagation);
    else if (auto *source = qobject_cast<Source *>(symbol->component()))
        connect(this, &Sheet::sourcePropagation, source, &Source::sheetPropagation);
    connect(symbol, &Symbol::updateVisual, this, &Sheet::delayedUpdate);
    connect(symbol, &Symbol::locationChanged, this, &Sheet::delayedUpdate);
    connect(symbol, &Symbol::componentNameChanged, this, &Sheet::symbolNameChangedHandler);
}

// The counterpart of the connections made in addComponent(); a new connection there needs its
// disconnect here. The link to includeInNestedSheetChanged is left alone on purpose of the toggle.
void Sheet::disconnectComponent(Symbol *symbol)
{
    if (ComponentSettings *component = symbol->component()) {
        if (auto *sink = qobject_cast<Sink *>(component))
            disconnect(sink, &Sink::activated, this, &Sheet::sinkPropagation);
        else if (auto *source = qobject_cast<Source *>(component))
            disconnect(this, &Sheet::sourcePropagation, source, &Source::sheetPropagation);
    }
    disconnect(symbol, &Symbol::updateVisual, this, &Sheet::delayedUpdate);
    disconnect(symbol, &Symbol::locationChanged, this, &Sheet::delayedUpdate);
    disconnect(symbol, &Symbol::componentNameChanged, this, &Sheet::symbolNameChangedHandler);
}

void Sheet::componentRemovedHandler(QObject *o)
{
    const int i = m_components.indexOf(o);
    if (i < 0)
        return;
    Symbol *symbol = symbolOf(o);
    if (symbol)
        disconnectComponent(symbol);
    // The entry goes from all lists before the signal below, so the new layout no longer meets the
    // removed symbol.
    m_components.remove(i);
    symbolPoints()->remove(i);
    m_labels.removeAt(i);
    setAreaCount(areaCount() - 1);
    refillAreas();
    // o may be a symbol being destroyed (deleted without leaving its page first): no more a
    // Symbol, but still the pointer the map holds.
    if (isListedInMap(o))
        emit componentsChanged();
}

// Relies on sender(), so it works only when invoked by a symbol's signal, not by a plain call.
void Sheet::includeInNestedSheetChangedHandler()
{
    Symbol *symbol = symbolOf(sender());
    if (!symbol)
        return;
    if (symbol->includeInNestedSheet()) {
        // A symbol that has left the linked page is no longer a connection.
        if (m_sheetSpace && m_sheetSpace->allSymbols()->indexOf(symbol) >= 0)
            componentAddedHandler(symbol);
    } else {
        componentRemovedHandler(symbol);
    }
}

void Sheet::clearComponents()
{
    for (QObject *object : m_components.objects()) {
        if (Symbol *symbol = symbolOf(object))
            disconnectComponent(symbol);
    }
    symbolPoints()->clear();
    m_components.clear();
    m_labels.clear();
    setAreaCount(0);
}

void Sheet::refillAreas()
{
    if (Symbol *owner = symbol())
        owner->resetAreas();
}

bool Sheet::isListedInMap(const QObject *o) const
{
    for (const auto &[key, symbols] : m_componentsByDirection) {
        for (const Symbol *symbol : symbols) {
            if (static_cast<const QObject *>(symbol) == o)
                return true;
        }
    }
    return false;
}

// Labels are held as QVariants, so one is copied out, changed and written back. The labels
// property has no notify signal; the owner's updateVisual announces the new name.
void Sheet::symbolNameChangedHandler()
{
    Symbol *symbol = symbolOf(sender());
    const int i = m_components.indexOf(symbol);
    if (!symbol || i < 0)
        return;
    SheetLabel label = this->label(i);
    label.m_labelName = symbol->componentName();
    m_labels[i] = QVariant::fromValue(label);
    if (Symbol *owner = this->symbol())
        emit owner->updateVisual();
}

// Gathers all changes of one event loop turn into a single layout: dragging ten listed symbols
// queues one run. The timer is bound to this object and lapses if the sheet goes first.
void Sheet::delayedUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, &Sheet::updateSymbolPoints);
}

// Keeps each direction's list sorted along the edge it will occupy: by y for Right and Left, by x
// for Up and Down. With 30 and 80 listed, 50 gets place 1; an equal value goes before the one
// already there. Other directions insert at the front.
void Sheet::insertByDirection(int key, Symbol *symbol)
{
    QList<Symbol *> &list = m_componentsByDirection[key];
    qsizetype place = 0;
    const bool horizontal = key == Angles::Right || key == Angles::Left;
    const bool vertical = key == Angles::Down || key == Angles::Up;
    if (horizontal || vertical) {
        const int own = horizontal ? symbol->location().y() : symbol->location().x();
        for (const Symbol *other : std::as_const(list)) {
            if ((horizontal ? other->location().y() : other->location().x()) < own)
                ++place;
        }
    }
    list.insert(place, symbol);
}

// Groups the symbols by the direction of their first point, then spreads each group evenly over
// one edge.
void Sheet::updateSymbolPoints()
{
    m_updatePending = false;
    m_componentsByDirection.clear();
    const QList<QObject *> listed = m_components.objects();
    for (QObject *object : listed) {
        Symbol *symbol = symbolOf(object);
        if (!symbol)
            continue;
        int key = Angles::Unknown;
        if (zel::ZelList *points = symbol->symbolPoints(); points && points->size() > 0) {
            if (auto *first = qobject_cast<RoutePoint *>(points->get(0)))
                key = first->direction();
        }
        insertByDirection(key, symbol);
    }

    const qint64 w = dimensions().width();
    const qint64 h = dimensions().height();
    QPoint p(0, 0);
    int r = Angles::Unknown;
    for (const auto &[key, symbols] : m_componentsByDirection) {
        const qint64 n = symbols.size();
        for (qint64 m = 1; m <= n; ++m) {
            switch (key) {
            case Angles::Right:
                // A symbol facing right sits on the left edge, its outer point facing left. With
                // height 240 and two symbols the step is 240 / 3 = 80, giving y = 80 and 160. The
                // division comes first and rounds down: six symbols step by 34 and end at 204.
                p = QPoint(0, int(m * (h / (n + 1))));
                r = Angles::Left;
                break;
            case Angles::Down:
                p = QPoint(int(m * (w / (n + 1))), 0);
                r = Angles::Up;
                break;
            case Angles::Left:
                p = QPoint(int(w), int(m * (h / (n + 1))));
                r = Angles::Right;
                break;
            case Angles::Up:
                p = QPoint(int(m * (w / (n + 1))), int(h));
                r = Angles::Down;
                break;
            default:
                break;
            }
            // The groups are in layout order, while points and labels are in list order, so the
            // index is looked up again.
            const int i = m_components.indexOf(symbols.at(m - 1));
            if (SymbolPoint *sheetPoint = point(i)) {
                sheetPoint->setBaseOffset(p);
                sheetPoint->setDirection(Angles::Angle(r));
            }
            if (i >= 0 && i < m_labels.size()) {
                SheetLabel label = this->label(i);
                label.m_labelLocation = p;
                label.m_direction = r;
                m_labels[i] = QVariant::fromValue(label);
            }
        }
    }
}

// Flow coming from outside: origin must be one of the symbol's points, as its index selects both
// the area to light and the symbol inside. The signal reaches every connected source and names the
// one meant.
void Sheet::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    const int i = pointIndex(origin);
    symbol->setActiveArea(i, true);
    emit sourcePropagation(symbolOf(m_components.get(i)));
}

// The opposite way: a sink inside the linked page was reached, so the flow continues from the
// matching point outside. A sink not listed is ignored.
void Sheet::sinkPropagation(Symbol *sink)
{
    const int i = m_components.indexOf(sink);
    if (i < 0)
        return;
    if (Symbol *owner = symbol())
        owner->setActiveArea(i, true);
    if (SymbolPoint *sheetPoint = point(i))
        sheetPoint->propagateFlow(nullptr);
}

void Sheet::prepareSymbolPointsForWrite()
{
    // The points are made again in the linked page's order when the link is read: written in
    // that order, every stored id comes back to the point of the same source or sink.
    if (!m_sheetSpace)
        return;
    const QList<QObject *> order = m_sheetSpace->allSymbols()->objects();
    int next = 0;
    bool moved = false;
    for (QObject *object : order) {
        const int i = m_components.indexOf(object);
        if (i < 0)
            continue;
        // Places below next are settled, so i is greater than next here. With the page order A, B,
        // C and the list C, A (B no connection), A moves from 1 to 0 and C then already stands at
        // 1.
        if (i != next) {
            m_components.move(i, next);
            symbolPoints()->move(i, next);
            m_labels.move(i, next);
            moved = true;
        }
        ++next;
    }
    if (moved) {
        // The lit areas follow the points at the next pass.
        if (FlowSheet *flowSheet = findParentFlowSheet(this))
            flowSheet->redrawFlow();
    }
}

// Ids for points that exist are handled by the base class; the rest wait here until addComponent()
// makes their points.
void Sheet::registerPointIds(const QList<int> &ids, zel::JsonContext *context)
{
    ComponentSettings::registerPointIds(ids, context);
    dropPendingIds();
    if (ids.size() <= symbolPoints()->size())
        return;
    // The linked page has not been read yet: its points come when it is.
    m_pendingIds = ids;
    // Zero marks an id as used. Ids 7, 8, 9 with one point present become 0, 8, 9, and the next
    // point, index 1, takes 8.
    for (qsizetype i = 0; i < symbolPoints()->size(); ++i)
        m_pendingIds[i] = 0;
    m_pendingRegistry = context->objectRegistry();
    // A read is done within one turn of the event loop; ids left over then name nothing.
    QTimer::singleShot(0, this, &Sheet::dropPendingIds);
}

void Sheet::registerPendingId(int index)
{
    if (index < 0 || index >= m_pendingIds.size())
        return;
    // Cleared as it is taken, so an id is given out once even if a later point gets the same
    // index.
    const int id = std::exchange(m_pendingIds[index], 0);
    if (id != 0 && m_pendingRegistry)
        m_pendingRegistry->registerObjectId(symbolPoints()->get(index), id);
}

void Sheet::dropPendingIds()
{
    m_pendingIds.clear();
    m_pendingRegistry.clear();
}

QJsonValue Sheet::toJson(zel::JsonContext *context)
{
    QJsonObject json = ComponentSettings::toJson(context).toObject();
    // The link is written as the page's id, with 0 for no page.
    json.insert(QStringLiteral("connectedSheet"),
                m_sheetSpace ? context->objectToId(m_sheetSpace) : 0);
    return json;
}

void Sheet::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    ComponentSettings::fromJson(json, context);
    // A missing or zero id leaves the current link as it is.
    const int id = json.toObject().value(QStringLiteral("connectedSheet")).toInt(0);
    if (id == 0)
        return;
    // The page may be read after this sheet, so the callback can run later; the guarded pointer
    // covers a sheet deleted by then. An object of another class casts to null and unlinks.
    const QPointer<Sheet> self(this);
    context->objectFromId(
        id,
        [self](QObject *found) {
            if (self)
                self->setSheetSpace(qobject_cast<SheetSpace *>(found));
        },
        false);
}
