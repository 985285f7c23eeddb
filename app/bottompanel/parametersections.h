#pragma once

#include "app_bottompanel_export.h"

#include "zel/serialize/zellist.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class Context;
class Parameter;
} // namespace zel

class ParameterSectionList;

// One section of the Parameters tab: a name (empty for the unnamed section, shown as
// "Unsorted") and its members in name order. Only ParameterSectionList makes, renames, fills and
// deletes sections; the member list never owns its parameters and drops one that is destroyed.
// `holdsNew` is true while a member is new to the open project and has not been sorted yet, so
// that the tab can show the unnamed section's group whatever its filter says: what someone has
// just added must not land out of sight.
class APP_BOTTOMPANEL_EXPORT ParameterSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged FINAL)
    Q_PROPERTY(zel::ZelList *parameters READ parameters CONSTANT FINAL)
    Q_PROPERTY(bool holdsNew READ holdsNew NOTIFY holdsNewChanged FINAL)

public:
    ParameterSection(ParameterSectionList *list, const QString &name);

    QString name() const { return m_name; }
    zel::ZelList *parameters() const { return m_parameters; }
    bool holdsNew() const { return m_holdsNew; }

    // The first member position whose name does not sort before `name`, comparing the names
    // under which the list last placed each member.
    int memberPosition(const QString &name) const;
    // The member index of `object`, -1 when it is no member; `name` is where to look first.
    int indexOfMember(QObject *object, const QString &name) const;

signals:
    void nameChanged();
    void holdsNewChanged();

private:
    friend class ParameterSectionList;

    ParameterSectionList *const m_list;
    zel::ZelList *const m_parameters;
    QString m_name;
    bool m_holdsNew = false;
};

// The sections of the Parameters tab, derived from the `section` text of every named parameter
// of the Context and kept in section order ("New Section" first, the unnamed section last, the
// rest by UTF-16 code units, case-sensitive), each section's members in name order. Sections
// are never saved; only the parameters' `section` texts are, and changing a parameter's section
// means writing that text, which this list follows. The section text "Unsorted" counts as the
// unnamed section. A parameter that registers without a section once the project is open is new
// until it is placed in a named section, leaves, or the project changes; parameters present
// when the list is made, and those that register while a project is being opened (before the
// event that cleared the list is done), are not. QML singleton of app.bottompanel, owned by the
// engine's singleton stack; GUI thread only.
class APP_BOTTOMPANEL_EXPORT ParameterSectionList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ZelList *sections READ sections CONSTANT FINAL)

public:
    explicit ParameterSectionList(zel::Context *context);
    ~ParameterSectionList() override;

    static ParameterSectionList *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    zel::ZelList *sections() const { return m_sections; }

    // Adds an empty section unless one of that name exists.
    Q_INVOKABLE void addSection(const QString &newSection);
    // Renames the section `oldName` (keeping the section object), or merges it into an existing
    // section `newName`; either way its members' `section` becomes `newName`. Nothing happens
    // for equal names or when no section is named `oldName`.
    Q_INVOKABLE void renameSection(const QString &oldName, const QString &newName);
    // Removes every named section without members, from the last one down; the unnamed
    // section stays.
    Q_INVOKABLE void removeEmptySections();
    // Drops every section and the placement cache. Parameters that are still registered once
    // the current event has been handled are placed again then, so that those outliving a
    // project change do not vanish from the tab.
    Q_INVOKABLE void clear();
    // Until placeHeld(), parameters that register are followed but not placed: a project being
    // read registers its parameters one by one, and placing each at once would insert each
    // into its section on its own. placeHeld() then places all of them in one change per
    // section. Placing the survivors of a clear ends a hold that was left open.
    Q_INVOKABLE void holdPlacement();
    Q_INVOKABLE void placeHeld();

    // The section called exactly `name`, or null.
    ParameterSection *section(const QString &name) const;
    // The name under which `object` was last placed (empty when it is not followed).
    QString placedName(QObject *object) const { return m_placements.value(object).name; }
    // Whether `object` is a new parameter not sorted into a named section yet.
    bool isNew(QObject *object) const { return m_new.contains(object); }

    // The text "Unsorted" names the unnamed section.
    static QString normalised(const QString &section);
    // Section order: "New Section", then other names by code units, then the empty name.
    static bool sortsBefore(const QString &a, const QString &b);

private slots:
    void paramSectionChanged();
    void paramNameChanged();

private:
    struct Placement
    {
        QString section;
        QString name;
    };

    // `joined`: the parameter registered now, rather than being there when the list was made.
    void follow(QObject *object, bool joined);
    void forget(QObject *object);
    void place(zel::Parameter *parameter);
    void placeSurvivors();
    int sectionPosition(const QString &name) const;
    ParameterSection *insertSection(const QString &name);
    void removeMember(ParameterSection *section, QObject *object, const QString &name);
    void updateHoldsNew(ParameterSection *section);

    zel::Context *const m_context;
    zel::ZelList *const m_sections;
    QHash<QObject *, Placement> m_placements;
    // Few: only what was added since the project was opened and is still unsorted.
    QSet<QObject *> m_new;
    // Registered while placement was held, not placed yet.
    QSet<QObject *> m_held;
    bool m_holding = false;
    bool m_renaming = false;
    bool m_survivorsPending = false;
};
