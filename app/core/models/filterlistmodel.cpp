/*
 * Filters and sorts a list of objects for the views and lets a predicate object or script
 * functions replace the built-in rules. Both filtering and sorting first fetch the object behind a
 * source row, then take the first criterion that applies. Model and predicate point at each other
 * with plain pointers, so each listens for the other's destruction and clears its pointer. Sorting
 * starts in componentComplete(), once QML has set the properties.
 */
#include "app/core/models/filterlistmodel.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/namedobject.h"

#include <QQmlEngine>
#include <QQmlInfo>

namespace {

// Qt::UserRole is 256, so objects are asked for under 257. A source that answers nothing there has
// all its rows shown.
constexpr int ObjectRole = Qt::UserRole + 1;

} // namespace

FilterPredicate::FilterPredicate(QObject *parent)
    : QObject(parent)
{
}

// Called by FilterListModel::setFilterPredicate(), with null when the predicate is released. The
// old model is disconnected first, so that its later destruction cannot clear a newer target.
void FilterPredicate::setTargetModel(FilterListModel *model)
{
    if (m_targetModel == model)
        return;
    if (m_targetModel)
        disconnect(m_targetModel, &QObject::destroyed, this,
                   &FilterPredicate::targetModelDestroyedHandler);
    m_targetModel = model;
    if (m_targetModel)
        connect(m_targetModel, &QObject::destroyed, this,
                &FilterPredicate::targetModelDestroyedHandler);
    emit targetModelChanged();
}

void FilterPredicate::targetModelDestroyedHandler(QObject *object)
{
    // When destroyed is emitted only the QObject part of the model is left, so the pointer may be
    // compared and dropped but not used for a call.
    Q_ASSERT(m_targetModel == object);
    Q_UNUSED(object);
    m_targetModel = nullptr;
    emit targetModelChanged();
}

FilterListModel::FilterListModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Applies to the name pattern; the sort order goes by the collator instead.
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
}

FilterListModel::~FilterListModel()
{
    // The predicate outlives us; its target is cleared through our destroyed signal.
    if (m_filterPredicate)
        disconnect(m_filterPredicate, &QObject::destroyed, this,
                   &FilterListModel::filterPredicateDestroyedHandler);
}

void FilterListModel::setLessThanFunction(const QJSValue &function)
{
    // Undefined and null are refused too, so a function once set can be replaced but not removed
    // here.
    if (!function.isCallable()) {
        qmlWarning(this) << "lessThanFunction must be callable";
        return;
    }
    // Script values are not compared, so setting the same function again emits as well.
    m_lessThanFunction = function;
    emit lessThanFunctionChanged();
}

void FilterListModel::setFilterFunction(const QJSValue &function)
{
    if (!function.isCallable()) {
        qmlWarning(this) << "filterFunction must be callable";
        return;
    }
    m_filterFunction = function;
    emit filterFunctionChanged();
}

void FilterListModel::setShowInvisible(bool showInvisible)
{
    if (m_showInvisible == showInvisible)
        return;
    m_showInvisible = showInvisible;
    emit showInvisibleChanged();
}

void FilterListModel::setSortBySection(bool sortBySection)
{
    if (m_sortBySection == sortBySection)
        return;
    m_sortBySection = sortBySection;
    emit sortBySectionChanged();
}

void FilterListModel::setSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    // The flag takes effect in componentComplete(); changing it later leaves the current order
    // alone.
    m_sorted = sorted;
    emit sortedChanged();
}

void FilterListModel::setFilterPredicate(FilterPredicate *predicate)
{
    if (m_filterPredicate == predicate)
        return;
    if (m_filterPredicate) {
        // The old predicate is released before the new one is stored, so it no longer points at
        // this model.
        m_filterPredicate->setTargetModel(nullptr);
        disconnect(m_filterPredicate, &QObject::destroyed, this,
                   &FilterListModel::filterPredicateDestroyedHandler);
    }
    // Stored before setTargetModel() below, so a slot on the predicate's targetModelChanged
    // already finds it through filterPredicate().
    m_filterPredicate = predicate;
    if (m_filterPredicate) {
        connect(m_filterPredicate, &QObject::destroyed, this,
                &FilterListModel::filterPredicateDestroyedHandler);
        m_filterPredicate->setTargetModel(this);
    }
    emit filterPredicateChanged();
}

void FilterListModel::filterPredicateDestroyedHandler(QObject *object)
{
    Q_ASSERT(m_filterPredicate == object);
    Q_UNUSED(object);
    m_filterPredicate = nullptr;
    emit filterPredicateChanged();
}

QObject *FilterListModel::sourceObject(const QModelIndex &sourceIndex) const
{
    // Null when the row carries no object. For the others the ownership is set before any
    // wrapping, because the script engine could otherwise delete a parentless object together with
    // its wrapper.
    QObject *object = sourceIndex.data(ObjectRole).value<QObject *>();
    if (object)
        // Script functions and views get the object wrapped; it stays the source's.
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

// Rows are those of the proxy, after filtering and sorting. With three unsorted source rows of
// which the first is hidden, get(0) returns the object of source row 1.
QObject *FilterListModel::get(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return sourceObject(mapToSource(index(row, 0)));
}

// Walks the shown rows one by one, so a filtered-out object gives -1. Null finds the first row
// without an object, if there is one.
int FilterListModel::indexOf(QObject *object) const
{
    for (int row = 0, count = rowCount(); row < count; ++row) {
        if (get(row) == object)
            return row;
    }
    return -1;
}

int FilterListModel::indexOfName(const QString &name) const
{
    for (int row = 0, count = rowCount(); row < count; ++row) {
        QObject *object = get(row);
        // With duplicate names the first in the shown order wins.
        if (object && zel::NamedObject::nameOf(object) == name)
            return row;
    }
    return -1;
}

QString FilterListModel::nameOf(QObject *object) const
{
    return zel::NamedObject::nameOf(object);
}

void FilterListModel::invalidateFilter()
{
    // The base method is protected; this wrapper makes it callable from QML.
    QSortFilterProxyModel::invalidateFilter();
}

void FilterListModel::setUnnamedLabel(const QString &property)
{
    if (property == m_unnamedLabel)
        return;
    m_unnamedLabel = property;
    emit unnamedLabelChanged();
}

QString FilterListModel::labelOf(const QObject *object) const
{
    const QString name = zel::NamedObject::nameOf(object);
    // With unnamedLabel "title", an unnamed object titled "Flow" gives "Flow", while one named
    // "G1" gives "G1". An object lacking the property gives an empty text. Callers must rule out
    // null, since property() is called on the object.
    if (!name.isEmpty() || m_unnamedLabel.isEmpty())
        return name;
    return object->property(m_unnamedLabel.toUtf8().constData()).toString();
}

void FilterListModel::classBegin()
{
}

void FilterListModel::componentComplete()
{
    // Waiting until now lets the first sort use the comparison function and section setting given
    // in QML, whatever their order there. The QML engine makes this call; a model created in C++
    // has to be sorted by its creator.
    if (m_sorted)
        sort(0, Qt::AscendingOrder);
}

bool FilterListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    QObject *object = sourceObject(sourceModel()->index(sourceRow, 0, sourceParent));
    if (!object)
        return true;
    if (m_filterPredicate)
        return m_filterPredicate->filterAcceptsObject(object);
    if (m_filterFunction.isCallable()) {
        QJSEngine *engine = qjsEngine(this);
        // Without an engine the function cannot be called and the row is shown, whereas a function
        // that throws hides it.
        if (!engine)
            return true;
        const QJSValue result = m_filterFunction.call({ engine->newQObject(object) });
        if (result.isError()) {
            // If the function throws for 100 rows in one pass, the first warns and the other 99
            // are hidden silently. The reset is queued, so it runs only after control is back in
            // the event loop.
            if (!m_filterErrorReported) {
                m_filterErrorReported = true;
                qmlWarning(this) << "filterFunction failed: " << result.toString();
                // The rest of this pass stays quiet; the next one may warn again.
                QMetaObject::invokeMethod(
                    const_cast<FilterListModel *>(this), [this] { m_filterErrorReported = false; },
                    Qt::QueuedConnection);
            }
            return false;
        }
        return result.toBool();
    }
    if (!m_showInvisible) {
        if (auto *parameter = qobject_cast<zel::Parameter *>(object)) {
            // Other objects, and parameters without this component, go on to the name pattern.
            auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->getComponent(zel::Parameter::CID_Gui));
            if (gui && !gui->visible())
                return false;
        }
    }
    // The match may be anywhere in the label: with the default case setting, "mot" accepts
    // "Motor1" and "Remote". An empty pattern accepts every label.
    return labelOf(object).contains(filterRegularExpression());
}

bool FilterListModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    QObject *leftObject = sourceObject(left);
    QObject *rightObject = sourceObject(right);
    if (!leftObject || !rightObject)
        return false;
    if (m_lessThanFunction.isCallable()) {
        QJSEngine *engine = qjsEngine(this);
        if (!engine)
            return false;
        const QJSValue result = m_lessThanFunction.call(
            { engine->newQObject(leftObject), engine->newQObject(rightObject) });
        // A throwing comparison counts as "not less" and gives no warning.
        return !result.isError() && result.toBool();
    }
    if (m_sortBySection) {
        // Sections "A" and "B" decide the order at once; two objects in "A" compare as 0 and fall
        // through to their labels.
        const int section = m_collator.compare(zel::NamedObject::sectionOf(leftObject),
                                               zel::NamedObject::sectionOf(rightObject));
        if (section != 0)
            return section < 0;
    }
    // Numeric mode makes "P2" against "P10" compare 2 with 10, so the result is negative and "P2"
    // comes first.
    return m_collator.compare(labelOf(leftObject), labelOf(rightObject)) < 0;
}
