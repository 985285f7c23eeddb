#pragma once

#include "zel/serialize/zellist.h"

#include <QHash>
#include <QObject>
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
class ParameterSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged FINAL)
    Q_PROPERTY(zel::ZelList *parameters READ parameters CONSTANT FINAL)

public:
    ParameterSection(ParameterSectionList *list, const QString &name);

    QString name() const { return m_name; }
    zel::ZelList *parameters() const { return m_parameters; }

    // The first member position whose name does not sort before `name`, comparing the names
    // under which the list last placed each member.
    int memberPosition(const QString &name) const;
    // The member index of `object`, -1 when it is no member; `name` is where to look first.
    int indexOfMember(QObject *object, const QString &name) const;

signals:
    void nameChanged();

private:
    friend class ParameterSectionList;

    ParameterSectionList *const m_list;
    zel::ZelList *const m_parameters;
    QString m_name;
};

// The sections of the Parameters tab, derived from the `section` text of every named parameter
// of the Context and kept in section order ("New Section" first, the unnamed section last, the
// rest by UTF-16 code units, case-sensitive), each section's members in name order. Sections
// are never saved; only the parameters' `section` texts are, and changing a parameter's section
// means writing that text, which this list follows. The section text "Unsorted" counts as the
// unnamed section. QML singleton of app.bottompanel, owned by the engine's singleton stack;
// GUI thread only.
class ParameterSectionList : public QObject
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

    // The section called exactly `name`, or null.
    ParameterSection *section(const QString &name) const;
    // The name under which `object` was last placed (empty when it is not followed).
    QString placedName(QObject *object) const { return m_placements.value(object).name; }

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

    void follow(QObject *object);
    void forget(QObject *object);
    void place(zel::Parameter *parameter);
    void placeSurvivors();
    int sectionPosition(const QString &name) const;
    ParameterSection *insertSection(const QString &name);
    void removeMember(ParameterSection *section, QObject *object, const QString &name);

    zel::Context *const m_context;
    zel::ZelList *const m_sections;
    QHash<QObject *, Placement> m_placements;
    bool m_renaming = false;
    bool m_survivorsPending = false;
};
