/*
 * Keeps the document's list of pages, the active page, the working mode and the signal sequence
 * that redraws flow. Pages enter through createNewSheet or fromJson, and the list's objectAdded
 * signal leads to trackPage, which hands the page's history to the tracker; during reading that
 * step waits until the pages are cleaned up. A redraw request is deferred to the event loop, so
 * several edits share one pass. A lost right pushes the mode back to Normal through checkRights.
 */
#include "app/flowsheet/flowsheet.h"

#include "app/flowsheet/sheetspace.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

void qml_register_types_zel_serialize();

namespace {

const zel::JsonTypeRegistration<FlowSheet> s_type(QStringLiteral("FlowSheet"));

} // namespace

FlowSheet::FlowSheet(QObject *parent, zel::ObjectFactoryRegistry *factoryRegistry)
    : zel::DefaultNameCategory(parent)
    , m_factoryRegistry(factoryRegistry)
{
    m_allSheetSpaces.setObjectOwnership(true);
    m_allSheetSpaces.setObjectParent(this);
    m_allSheetSpaces.setElementType(&SheetSpace::staticMetaObject);
    connect(&m_allSheetSpaces, &zel::ObjectListModel::objectAdded, this, &FlowSheet::trackPage);
}

FlowSheet::~FlowSheet()
{
    // The pages go while this is still a FlowSheet and their name category still exists.
    disconnect(m_activeDestroyed);
    // Written directly, since the setter would emit activeSheetSpaceChanged from an object under
    // destruction. The disconnect above keeps the handler from running while the pages are
    // deleted.
    m_activeSheetSpace = nullptr;
    m_allSheetSpaces.clear();
}

FlowSheet *FlowSheet::create(QQmlEngine *engine, QJSEngine *)
{
    zel::QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                         &qml_register_types_zel_serialize);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *factories
        = stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *flowSheet = new FlowSheet(nullptr, factories);
    stack->push(flowSheet);
    return flowSheet;
}

void FlowSheet::setHistoryTracker(HistoryTracker tracker)
{
    // Pages added before the tracker was set are handed over now.
    m_historyTracker = std::move(tracker);
    for (SheetSpace *page : sheetSpaces())
        trackPage(page);
}

void FlowSheet::watchRights(QObject *accountManager)
{
    if (m_activeRole)
        disconnect(m_activeRole, nullptr, this, nullptr);
    m_activeRole = accountManager ? accountManager->property("activeRole").value<QObject *>()
                                  : nullptr;
    if (!m_activeRole)
        return;
    // The role is known only as a QObject, so its signals are joined by name, and a misspelt name
    // fails only at run time.
    connect(m_activeRole, SIGNAL(hardwareConfigurationChanged()), this, SLOT(checkRights()));
    connect(m_activeRole, SIGNAL(manualControlChanged()), this, SLOT(checkRights()));
    checkRights();
}

void FlowSheet::checkRights()
{
    if (!m_activeRole)
        return;
    // A right matters only in the mode that needs it: losing manualControl ends Control but leaves
    // Edit alone. A property the role lacks reads as false and so counts as lost.
    const bool lost =
            (m_currentMode == Edit && !m_activeRole->property("hardwareConfiguration").toBool())
            || (m_currentMode == Control && !m_activeRole->property("manualControl").toBool());
    if (lost)
        setCurrentMode(Normal);
}

void FlowSheet::trackPage(QObject *object)
{
    // A document being read tracks its pages once they are clean (end of fromJson).
    if (!m_historyTracker || isReading())
        return;
    if (auto *page = qobject_cast<SheetSpace *>(object))
        m_historyTracker(page->history());
}

QList<SheetSpace *> FlowSheet::sheetSpaces() const
{
    QList<SheetSpace *> pages;
    pages.reserve(m_allSheetSpaces.length());
    for (QObject *object : m_allSheetSpaces.objects()) {
        if (auto *page = qobject_cast<SheetSpace *>(object))
            pages.append(page);
    }
    return pages;
}

void FlowSheet::setDirectControl(bool directControl)
{
    if (m_directControl == directControl)
        return;
    m_directControl = directControl;
    emit directControlChanged();
}

void FlowSheet::setActiveSheetSpace(SheetSpace *page)
{
    if (m_activeSheetSpace == page)
        return;
    // The former page must be let go first, or its later destruction would clear the page chosen
    // after it.
    disconnect(m_activeDestroyed);
    m_activeSheetSpace = page;
    if (page) {
        m_activeDestroyed = connect(page, &QObject::destroyed, this,
                                    &FlowSheet::activeSheetSpaceDestroyedHandler);
    }
    emit activeSheetSpaceChanged();
}

void FlowSheet::activeSheetSpaceDestroyedHandler(QObject *o)
{
    Q_ASSERT(m_activeSheetSpace == o);
    Q_UNUSED(o);
    m_activeSheetSpace = nullptr;
    emit activeSheetSpaceChanged();
}

void FlowSheet::setCurrentMode(FlowSheetMode mode)
{
    if (m_currentMode == mode)
        return;
    // preview() is read before and after the change, so previewChanged goes out only when the
    // result flips, not at every mode change.
    const bool previewBefore = preview();
    m_currentMode = mode;
    emit currentModeChanged();
    if (preview() != previewBefore)
        emit previewChanged();
}

void FlowSheet::setPreviewMode(bool previewMode)
{
    if (m_previewMode == previewMode)
        return;
    const bool previewBefore = preview();
    m_previewMode = previewMode;
    emit previewModeChanged();
    if (preview() != previewBefore)
        emit previewChanged();
}

void FlowSheet::setLockPanZoom(bool lockPanZoom)
{
    if (m_lockPanZoom == lockPanZoom)
        return;
    m_lockPanZoom = lockPanZoom;
    emit lockPanZoomChanged();
}

void FlowSheet::createNewSheet(const QString &name)
{
    auto *page = new SheetSpace(this, name);
    // Appending leads to trackPage through objectAdded, so the page's history is tracked before
    // the page becomes active.
    m_allSheetSpaces.append(page);
    setActiveSheetSpace(page);
}

void FlowSheet::removeSheet(int index)
{
    m_allSheetSpaces.remove(index);
}

void FlowSheet::clearAllSheets()
{
    m_allSheetSpaces.clear();
}

void FlowSheet::redrawFlow()
{
    if (m_redrawPending)
        return;
    // Ten requests within one event handler start one timer and so one pass. With this as context,
    // the timer's call is dropped if the sheet is destroyed first.
    m_redrawPending = true;
    QTimer::singleShot(0, this, &FlowSheet::redrawFlowImpl);
}

void FlowSheet::redrawFlowImpl()
{
    // Cleared before the signals, so that a request made by one of their receivers schedules
    // another pass instead of being lost.
    m_redrawPending = false;
    emit resetFlowPath();
    emit startFlowPath();
    emit flowPathFinished();
}

QJsonValue FlowSheet::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("version"), context->jsonVersion());
    // Pages first: writing them gives the active page its id.
    json.insert(QStringLiteral("sheets"), m_allSheetSpaces.toJson(context));
    // Zero stands for no active page; fromJson then leaves the active page as it is.
    json.insert(QStringLiteral("activeSheet"),
                m_activeSheetSpace ? context->objectToId(m_activeSheetSpace) : 0);
    json.insert(QStringLiteral("lockPanZoom"), m_lockPanZoom);
    return json;
}

void FlowSheet::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const int version = object.value(QStringLiteral("version")).toInt(context->jsonVersion());
    // Set before the pages are read, so that the context already carries the document's version
    // for them; a document without one counts as having the context's own version.
    context->setJsonVersion(version);
    if (version < zel::JsonContext::CurrentJsonVersion) {
        qInfo() << "[flowsheet] Upgrading flowsheet from version" << version << "to"
                << zel::JsonContext::CurrentJsonVersion;
    }

    ++m_reading;
    m_allSheetSpaces.fromJson(object.value(QStringLiteral("sheets")), context);
    --m_reading;
    // References between pages resolve only once every page is read: the clean-up of each page
    // waits for that, and its history starts empty after it.
    for (SheetSpace *page : sheetSpaces()) {
        {
            // The guard has its own block so that the cluster closes before clear() below, which
            // then empties the history of the clean-up too.
            zel::ZelHistory::ClusterGuard cluster(page->history());
            page->removeInvalidLines();
        }
        page->history()->clear();
        trackPage(page);
    }

    const int activeId = object.value(QStringLiteral("activeSheet")).toInt(0);
    if (activeId != 0) {
        const QPointer<FlowSheet> self(this);
        context->objectFromId(
            activeId,
            [self](QObject *found) {
                if (self)
                    self->setActiveSheetSpace(qobject_cast<SheetSpace *>(found));
            },
            false);
    }

    setLockPanZoom(object.value(QStringLiteral("lockPanZoom")).toBool(m_lockPanZoom));
}

FlowSheet *findParentFlowSheet(QObject *object)
{
    // The search starts at the object itself, so a FlowSheet finds itself, and null gives null.
    for (; object; object = object->parent()) {
        if (auto *flowSheet = qobject_cast<FlowSheet *>(object))
            return flowSheet;
    }
    return nullptr;
}
