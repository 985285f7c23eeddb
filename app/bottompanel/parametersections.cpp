/*
 * Groups a context's named parameters by their section text and keeps sections and members sorted
 * while parameters come, go or change. m_placements remembers the section and name each parameter
 * was last placed under; the binary searches go by these records, so a record must be renewed in
 * step with its list. A hold collects arrivals in m_held for placeHeld() to place in one batch,
 * and clear() queues placeSurvivors() to place again what is still registered.
 */
#include "app/bottompanel/parametersections.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QMetaObject>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

// Generated by Qt's QML type registration for the module zel.core; inside the namespace below,
// this would declare another function.
void qml_register_types_zel_core();

namespace {

const QString kNewSection = QStringLiteral("New Section");
const QString kUnsorted = QStringLiteral("Unsorted");

// "New Section" comes first, the unnamed section last, and the others stand between by name: New
// Section, Axis, Zone, then the empty name.
int rank(const QString &name)
{
    if (name.isEmpty())
        return 2;
    return name == kNewSection ? 0 : 1;
}

} // namespace

ParameterSection::ParameterSection(ParameterSectionList *list, const QString &name)
    : m_list(list)
    , m_parameters(new zel::ZelList(this, nullptr))
    , m_name(name)
{
}

// The index of the first member whose recorded name is not less than name, else the size: with A,
// B, B, C, 1 for B and 4 for D. Live names would not do, as a member just renamed still stands at
// its old place.
int ParameterSection::memberPosition(const QString &name) const
{
    const QList<QObject *> &members = m_parameters->objects();
    const auto it = std::partition_point(members.cbegin(), members.cend(), [&](QObject *member) {
        return m_list->placedName(member) < name;
    });
    return int(it - members.cbegin());
}

// Compares pointers along the run of equal names: in A, B, B, C the second B is sought from 1 and
// found at 2. Returns -1 when the object is not in the section.
int ParameterSection::indexOfMember(QObject *object, const QString &name) const
{
    const QList<QObject *> &members = m_parameters->objects();
    for (int i = memberPosition(name); i < members.size(); ++i) {
        if (members.at(i) == object)
            return i;
        if (m_list->placedName(members.at(i)) != name)
            break;
    }
    // A member whose recorded name no longer tells its place (only after an inconsistent
    // rename); identity is what counts.
    return int(members.indexOf(object));
}

ParameterSectionList::ParameterSectionList(zel::Context *context)
    : m_context(context)
    , m_sections(new zel::ZelList(this, nullptr))
{
    m_sections->setObjectOwnership(true);
    insertSection(QString());
    zel::ObjectListModel *named = m_context->namedParameters();
    connect(named, &zel::ObjectListModel::objectAdded, this,
            [this](QObject *object) { follow(object, true); });
    connect(named, &zel::ObjectListModel::objectRemoved, this, &ParameterSectionList::forget);
    for (QObject *object : named->objects())
        follow(object, false);
}

ParameterSectionList::~ParameterSectionList() = default;

// The context is fetched first because the list uses it without a null check, at construction and
// later; it has to outlive the list.
ParameterSectionList *ParameterSectionList::create(QQmlEngine *engine, QJSEngine *)
{
    zel::QmlSingletonStack::importModule(engine, "zel.core", "Context",
                                         &qml_register_types_zel_core);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *context = stack->instance<zel::Context>("zel.core", "Context");
    auto *list = new ParameterSectionList(context);
    stack->push(list);
    return list;
}

// "Unsorted" and the empty text mean the same section. section() and insertSection() take the text
// as given, so names from outside pass through here first.
QString ParameterSectionList::normalised(const QString &section)
{
    return section == kUnsorted ? QString() : section;
}

bool ParameterSectionList::sortsBefore(const QString &a, const QString &b)
{
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb;
    return a < b;
}

int ParameterSectionList::sectionPosition(const QString &name) const
{
    const QList<QObject *> &all = m_sections->objects();
    const auto it = std::partition_point(all.cbegin(), all.cend(), [&](QObject *object) {
        return sortsBefore(static_cast<ParameterSection *>(object)->m_name, name);
    });
    return int(it - all.cbegin());
}

ParameterSection *ParameterSectionList::section(const QString &name) const
{
    const int position = sectionPosition(name);
    if (position == m_sections->size())
        return nullptr;
    auto *found = static_cast<ParameterSection *>(m_sections->objects().at(position));
    return found->m_name == name ? found : nullptr;
}

ParameterSection *ParameterSectionList::insertSection(const QString &name)
{
    auto *created = new ParameterSection(this, name);
    m_sections->insert(sectionPosition(name), created);
    return created;
}

// Leaves the parameter's record to the callers, who renew or erase it afterwards, since the search
// needs the old name.
void ParameterSectionList::removeMember(ParameterSection *section, QObject *object,
                                        const QString &name)
{
    const int index = section->indexOfMember(object, name);
    if (index != -1)
        section->m_parameters->remove(index);
}

// Recounts from m_new by recorded section, so records and m_new must be up to date before the
// call. Null is accepted, for a parameter that had no section yet.
void ParameterSectionList::updateHoldsNew(ParameterSection *section)
{
    if (!section)
        return;
    bool holds = false;
    for (QObject *object : std::as_const(m_new)) {
        if (m_placements.value(object).section == section->m_name) {
            holds = true;
            break;
        }
    }
    if (holds == section->m_holdsNew)
        return;
    section->m_holdsNew = holds;
    emit section->holdsNewChanged();
}

void ParameterSectionList::follow(QObject *object, bool joined)
{
    auto *parameter = qobject_cast<zel::Parameter *>(object);
    if (!parameter)
        return;
    connect(parameter, &zel::Parameter::sectionChanged, this,
            &ParameterSectionList::paramSectionChanged, Qt::UniqueConnection);
    connect(parameter, &zel::Parameter::nameChanged, this,
            &ParameterSectionList::paramNameChanged, Qt::UniqueConnection);
    if (m_holding) {
        // Part of the project being opened, so never new.
        m_held.insert(parameter);
        return;
    }
    place(parameter);
    // What was there before the list is no news. While survivors are pending, the event that cleared the list is still opening a project,
    // and what registers belongs to that project; afterwards someone added it.
    if (!joined || m_survivorsPending || !normalised(parameter->section()).isEmpty())
        return;
    m_new.insert(parameter);
    updateHoldsNew(section(QString()));
}

void ParameterSectionList::forget(QObject *object)
{
    // By identity alone: a parameter that is being destroyed leaves the named list from the
    // QObject destructor, when it no longer casts to a Parameter.
    if (!object)
        return;
    // Without this, a later change of section would place the parameter again though it is no
    // longer in the named list.
    disconnect(object, nullptr, this, nullptr);
    if (m_held.remove(object))
        return;
    const bool wasNew = m_new.remove(object);
    const auto record = m_placements.constFind(object);
    if (record == m_placements.cend())
        return;
    ParameterSection *old = section(record->section);
    if (old)
        removeMember(old, object, record->name);
    m_placements.erase(record);
    if (wasNew)
        updateHoldsNew(old);
}

// Serves first placement and later changes alike, making the target section if missing; old stays
// null when there is no record or its section is gone.
void ParameterSectionList::place(zel::Parameter *parameter)
{
    // A held parameter is placed as it stands when the hold ends.
    if (!parameter || m_held.contains(parameter))
        return;
    const QString target = normalised(parameter->section());
    ParameterSection *old = nullptr;
    QString oldName;
    auto record = m_placements.find(parameter);
    if (record != m_placements.end()) {
        old = section(record->section);
        oldName = record->name;
    } else {
        record = m_placements.insert(parameter, {});
    }
    record->section = target;
    // Sorted into a named section, a parameter is where its owner put it.
    const bool sorted = !target.isEmpty() && m_new.remove(parameter);
    const QString name = parameter->name();
    // renameSection() has already given the section object its new name, so section() finds no old
    // one. Going on would insert the member a second time; only its record has to follow.
    if (m_renaming) {
        record->name = name;
        return;
    }
    ParameterSection *next = section(target);
    if (!next)
        next = insertSection(target);
    if (old == next) {
        record->name = name;
        return;
    }
    // The old position is found under the name the member was placed with.
    if (old)
        removeMember(old, parameter, oldName);
    // Recorded before the insert, so that a search made in reaction to it finds the names in
    // order.
    m_placements[parameter].name = name;
    next->m_parameters->insert(next->memberPosition(name), parameter);
    if (sorted)
        updateHoldsNew(old);
}

void ParameterSectionList::paramSectionChanged()
{
    place(qobject_cast<zel::Parameter *>(sender()));
}

void ParameterSectionList::paramNameChanged()
{
    auto *parameter = qobject_cast<zel::Parameter *>(sender());
    if (!parameter || m_held.contains(parameter))
        return;
    // After a clear() the section may be missing; placeSurvivors() then reads the current name, so
    // nothing is lost by returning.
    ParameterSection *current = section(normalised(parameter->section()));
    if (!current)
        return;
    // The position is searched while the member still stands under its old name, which is
    // what the list's before-the-move target index counts.
    const int from = current->indexOfMember(parameter, m_placements[parameter].name);
    const QString name = parameter->name();
    // With A, B, C and A renamed to BB, from is 0 and to is 2, counted with A still in place, so
    // it lands between B and C.
    const int to = current->memberPosition(name);
    m_placements[parameter].name = name;
    current->m_parameters->move(from, to);
}

void ParameterSectionList::addSection(const QString &newSection)
{
    const QString name = normalised(newSection);
    if (!section(name))
        insertSection(name);
}

// If a section of the new name exists, the members go over to it and the old one is removed;
// otherwise the same object is renamed and moved, members included.
void ParameterSectionList::renameSection(const QString &oldName, const QString &newName)
{
    const QString from = normalised(oldName);
    const QString to = normalised(newName);
    if (from == to)
        return;
    ParameterSection *old = section(from);
    if (!old)
        return;
    const int a = m_sections->indexOf(old);
    if (section(to)) {
        // Each write re-places its member through paramSectionChanged.
        const QList<QObject *> members = old->m_parameters->objects();
        for (QObject *member : members) {
            if (auto *parameter = qobject_cast<zel::Parameter *>(member))
                parameter->setSection(to);
        }
        m_sections->remove(m_sections->indexOf(old));
        return;
    }
    // Searched before m_name changes, as the binary search needs the list in order.
    const int b = sectionPosition(to);
    old->m_name = to;
    emit old->nameChanged();
    m_sections->move(a, b);
    m_renaming = true;
    const QList<QObject *> members = old->m_parameters->objects();
    for (QObject *member : members) {
        auto *parameter = qobject_cast<zel::Parameter *>(member);
        if (!parameter)
            continue;
        parameter->setSection(to);
        // A member already carrying the new text gives no signal; its record still follows.
        m_placements[parameter].section = to;
        if (!to.isEmpty())
            m_new.remove(parameter);
    }
    m_renaming = false;
    // place() skips this update while m_renaming is set, so it is done once for all members.
    updateHoldsNew(old);
}

// Goes backwards so that a removal does not shift the indexes still to visit. The unnamed section
// stays even when empty.
void ParameterSectionList::removeEmptySections()
{
    for (int i = m_sections->size() - 1; i >= 0; --i) {
        auto *candidate = static_cast<ParameterSection *>(m_sections->objects().at(i));
        if (!candidate->m_name.isEmpty() && candidate->m_parameters->size() == 0)
            m_sections->remove(i);
    }
}

// Parameters still registered are placed again by the queued call; several clears before it runs
// share one. The hold, m_held and the signal connections are left as they are.
void ParameterSectionList::clear()
{
    m_sections->clear();
    m_placements.clear();
    m_new.clear();
    if (m_survivorsPending)
        return;
    m_survivorsPending = true;
    QMetaObject::invokeMethod(this, &ParameterSectionList::placeSurvivors, Qt::QueuedConnection);
}

// Holds do not nest: one placeHeld() ends them, and so does the queued placeSurvivors().
void ParameterSectionList::holdPlacement()
{
    m_holding = true;
}

void ParameterSectionList::placeHeld()
{
    if (!m_holding)
        return;
    m_holding = false;
    struct Member
    {
        QString name;
        QObject *object;
    };
    QHash<QString, QList<Member>> bySection;
    // Goes in the context's order, which the stable sort below keeps for equal names.
    for (QObject *object : m_context->namedParameters()->objects()) {
        auto *parameter = qobject_cast<zel::Parameter *>(object);
        if (!parameter || !m_held.contains(parameter))
            continue;
        const QString target = normalised(parameter->section());
        const QString name = parameter->name();
        m_placements.insert(parameter, { target, name });
        bySection[target].append({ name, parameter });
    }
    m_held.clear();

    // The sections are made in one change too when there were none (the usual case after a
    // clear).
    if (m_sections->size() == 0 && !bySection.isEmpty()) {
        QList<QString> names = bySection.keys();
        // The same order as in sectionPosition(), or the lookups by section() below would miss.
        std::sort(names.begin(), names.end(), &ParameterSectionList::sortsBefore);
        QList<QObject *> made;
        made.reserve(names.size());
        for (const QString &name : std::as_const(names))
            made.append(new ParameterSection(this, name));
        m_sections->replaceAll(made);
    }
    for (auto it = bySection.begin(); it != bySection.end(); ++it) {
        QList<Member> &members = it.value();
        std::stable_sort(members.begin(), members.end(),
                         [](const Member &a, const Member &b) { return a.name < b.name; });
        ParameterSection *home = section(it.key());
        if (!home)
            home = insertSection(it.key());
        zel::ZelList *list = home->m_parameters;
        // An empty section takes all its members in one change. Otherwise each goes in singly: a
        // held B joining A and C is inserted at 1.
        if (list->size() == 0) {
            QList<QObject *> objects;
            objects.reserve(members.size());
            for (const Member &member : std::as_const(members))
                objects.append(member.object);
            list->replaceAll(objects);
            continue;
        }
        for (const Member &member : std::as_const(members))
            list->insert(home->memberPosition(member.name), member.object);
    }
}

void ParameterSectionList::placeSurvivors()
{
    m_survivorsPending = false;
    // First, because place() ignores parameters that are still held.
    placeHeld();
    for (QObject *object : m_context->namedParameters()->objects()) {
        auto *parameter = qobject_cast<zel::Parameter *>(object);
        if (!parameter)
            continue;
        // A record may have been made since (a rename) without the parameter being placed.
        const ParameterSection *current = section(normalised(parameter->section()));
        if (current && current->indexOfMember(parameter, parameter->name()) != -1)
            continue;
        // With a record naming this section, place() would take the parameter for already placed
        // and return without inserting it.
        m_placements.remove(parameter);
        place(parameter);
    }
}
