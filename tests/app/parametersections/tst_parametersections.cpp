#include "app/bottompanel/parametersections.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using zel::Parameter;

namespace {

// The section list singleton of a private engine with the Context it follows.
struct Panel
{
    Panel()
    {
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.core\nimport app.bottompanel\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        context = stack->instance<zel::Context>("zel.core", "Context");
    }

    ParameterSectionList *list()
    {
        if (!sections) {
            sections = zel::QmlSingletonStack::get(&engine)->instance<ParameterSectionList>(
                    "app.bottompanel", "ParameterSectionList");
        }
        return sections;
    }

    Parameter *add(const QString &name, const QString &section = {})
    {
        auto *parameter = new Parameter(&tree, context);
        parameter->setSection(section);
        parameter->setName(name);
        return parameter;
    }

    QStringList names() const
    {
        QStringList result;
        for (QObject *object : sections->sections()->objects())
            result << static_cast<ParameterSection *>(object)->name();
        return result;
    }

    QStringList members(const QString &name) const
    {
        ParameterSection *found = sections->section(name);
        if (!found)
            return { QStringLiteral("<none>") };
        QStringList result;
        for (QObject *object : found->parameters()->objects())
            result << static_cast<Parameter *>(object)->name();
        return result;
    }

    // Every followed parameter stands in the section of its normalised text, each section's
    // members in name order and the sections in section order.
    void verifyConsistent() const
    {
        const QList<QObject *> &all = sections->sections()->objects();
        for (int i = 1; i < all.size(); ++i) {
            QVERIFY(ParameterSectionList::sortsBefore(
                    static_cast<ParameterSection *>(all[i - 1])->name(),
                    static_cast<ParameterSection *>(all[i])->name()));
        }
        for (QObject *object : all) {
            const QList<QObject *> &members =
                    static_cast<ParameterSection *>(object)->parameters()->objects();
            for (int i = 1; i < members.size(); ++i) {
                QVERIFY(static_cast<Parameter *>(members[i - 1])->name()
                        <= static_cast<Parameter *>(members[i])->name());
            }
        }
        for (QObject *object : context->namedParameters()->objects()) {
            auto *parameter = static_cast<Parameter *>(object);
            ParameterSection *home =
                    sections->section(ParameterSectionList::normalised(parameter->section()));
            QVERIFY2(home && home->parameters()->contains(parameter),
                     qPrintable(parameter->name()));
        }
    }

    QQmlEngine engine;
    QObject tree;
    zel::Context *context = nullptr;
    ParameterSectionList *sections = nullptr;
};

} // namespace

class tst_ParameterSections : public QObject
{
    Q_OBJECT

private slots:
    void sectionOrder_data();
    void sectionOrder();
    void followsExistingAndLaterParameters();
    void memberOrderFollowsRenames();
    void addSection_data();
    void addSection();
    void renameSection_data();
    void renameSection();
    void unnamedSectionRenamedAway();
    void removeEmptySectionsKeepsUnnamed();
    void parametersThatLeave();
    void clearDropsEverythingThenPlacesSurvivors();
    void newParametersUntilSorted();
    void tenThousandParameters();
    void heldPlacementInOneGo();
};

void tst_ParameterSections::sectionOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("rank then code units")
            << QStringList { "beta", "New Section", "Alpha", "", "Zeta", "alpha" }
            << QStringList { "New Section", "Alpha", "Zeta", "alpha", "beta", "" };
    QTest::newRow("Unsorted is the unnamed section")
            << QStringList { "Unsorted", "", "unsorted" } << QStringList { "unsorted", "" };
    // U+FFFF sorts after a surrogate pair, as UTF-16 code units do.
    QTest::newRow("astral and U+FFFF")
            << QStringList { QString(QChar(0xFFFF)), QStringLiteral("\U0001F600"), "z" }
            << QStringList { "z", QStringLiteral("\U0001F600"), QString(QChar(0xFFFF)), "" };
    QTest::newRow("case differs") << QStringList { "flow", "Flow", "FLOW" }
                                  << QStringList { "FLOW", "Flow", "flow", "" };
    QTest::newRow("10,000 characters")
            << QStringList { QString(10000, u'x'), QString(9999, u'x') }
            << QStringList { QString(9999, u'x'), QString(10000, u'x'), "" };
}

void tst_ParameterSections::sectionOrder()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    Panel panel;
    panel.list();
    for (int i = 0; i < texts.size(); ++i)
        panel.add(QStringLiteral("p%1").arg(i), texts[i]);
    QCOMPARE(panel.names(), expected);
    panel.verifyConsistent();
}

void tst_ParameterSections::followsExistingAndLaterParameters()
{
    Panel panel;
    Parameter *early = panel.add("early", "A");
    panel.add("before", "");
    ParameterSectionList *list = panel.list();
    QCOMPARE(panel.names(), (QStringList { "A", "" }));
    QCOMPARE(panel.members("A"), QStringList { "early" });

    // A parameter known before the list moves like one added later, and leaves its old section
    // standing, empty.
    early->setSection("B");
    QCOMPARE(panel.names(), (QStringList { "A", "B", "" }));
    QCOMPARE(panel.members("A"), QStringList());
    QCOMPARE(panel.members("B"), QStringList { "early" });

    // "" and "Unsorted" are one section: moving between them moves nothing.
    Parameter *later = panel.add("later");
    ParameterSection *unnamed = list->section({});
    QSignalSpy moves(unnamed->parameters(), &zel::ZelList::objectMoveBegin);
    QSignalSpy removals(unnamed->parameters(), &zel::ZelList::objectRemoveBegin);
    later->setSection("Unsorted");
    QCOMPARE(moves.size() + removals.size(), 0);
    QCOMPARE(panel.members(""), (QStringList { "before", "later" }));
    panel.verifyConsistent();

    // The sections list owns its sections; a member list owns none of its parameters.
    QCOMPARE(list->section("B")->parent(), list->sections());
    QCOMPARE(early->parent(), &panel.tree);
    QVERIFY(!list->section("B")->parameters()->objectOwnership());
}

void tst_ParameterSections::memberOrderFollowsRenames()
{
    Panel panel;
    panel.list();
    for (const char *name : { "b", "d", "f" })
        panel.add(name, "S");
    Parameter *b = panel.context->lookupByName("b");
    QSignalSpy moves(panel.list()->section("S")->parameters(), &zel::ZelList::objectMoveBegin);

    b->setName("z");
    QCOMPARE(panel.members("S"), (QStringList { "d", "f", "z" }));
    b->setName("a");
    QCOMPARE(panel.members("S"), (QStringList { "a", "d", "f" }));
    QCOMPARE(moves.size(), 2);
    // A new name that keeps its place moves nothing.
    b->setName("c");
    QCOMPARE(panel.members("S"), (QStringList { "c", "d", "f" }));
    QCOMPARE(moves.size(), 2);
    panel.context->lookupByName("f")->setName("e");
    QCOMPARE(panel.members("S"), (QStringList { "c", "d", "e" }));
    panel.verifyConsistent();
}

void tst_ParameterSections::addSection_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("New Section twice") << QStringList { "New Section", "New Section" }
                                       << QStringList { "New Section", "A", "" };
    QTest::newRow("existing name") << QStringList { "A" } << QStringList { "A", "" };
    QTest::newRow("empty and Unsorted name the unnamed section")
            << QStringList { "", "Unsorted" } << QStringList { "A", "" };
    QTest::newRow("case differs") << QStringList { "a", "New section" }
                                  << QStringList { "A", "New section", "a", "" };
}

void tst_ParameterSections::addSection()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    Panel panel;
    panel.add("p", "A");
    ParameterSectionList *list = panel.list();
    for (const QString &name : added)
        list->addSection(name);
    QCOMPARE(panel.names(), expected);
    for (const QString &name : added)
        QCOMPARE(list->section(ParameterSectionList::normalised(name))->parameters()->size(),
                 name == "A" ? 1 : 0);
}

void tst_ParameterSections::renameSection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("sameObject");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QString>("home");

    // Start: "A" {p1, p3}, "B" {p2}, unnamed {u}.
    QTest::newRow("to a new name") << "A" << "C" << true << QStringList { "B", "C", "" }
                                   << QStringList { "p1", "p3" } << "C";
    QTest::newRow("to a new name sorting first")
            << "B" << "New Section" << true << QStringList { "New Section", "A", "" }
            << QStringList { "p2" } << "New Section";
    QTest::newRow("merge into existing") << "A" << "B" << false << QStringList { "B", "" }
                                         << QStringList { "p1", "p2", "p3" } << "B";
    QTest::newRow("merge into unnamed") << "A" << "" << false << QStringList { "B", "" }
                                        << QStringList { "p1", "p3", "u" } << "";
    QTest::newRow("Unsorted is the unnamed section")
            << "A" << "Unsorted" << false << QStringList { "B", "" }
            << QStringList { "p1", "p3", "u" } << "";
    QTest::newRow("unnamed merged into a section")
            << "" << "B" << false << QStringList { "A", "B" } << QStringList { "p2", "u" }
            << "B";
    QTest::newRow("equal names") << "A" << "A" << true << QStringList { "A", "B", "" }
                                 << QStringList { "p1", "p3" } << "A";
    QTest::newRow("unknown old name") << "Q" << "A" << true << QStringList { "A", "B", "" }
                                      << QStringList { "p1", "p3" } << "A";
    QTest::newRow("differs in case only") << "A" << "a" << true << QStringList { "B", "a", "" }
                                          << QStringList { "p1", "p3" } << "a";
}

void tst_ParameterSections::renameSection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, sameObject);
    QFETCH(QStringList, sections);
    QFETCH(QStringList, members);
    QFETCH(QString, home);
    Panel panel;
    panel.add("p1", "A");
    panel.add("p2", "B");
    panel.add("p3", "A");
    panel.add("u");
    ParameterSectionList *list = panel.list();
    QPointer<ParameterSection> renamed = list->section(ParameterSectionList::normalised(from));

    list->renameSection(from, to);
    QCOMPARE(panel.names(), sections);
    QCOMPARE(panel.members(home), members);
    if (sameObject && renamed)
        QCOMPARE(renamed->name(), ParameterSectionList::normalised(to) == "" ? "" : home);
    else
        QVERIFY(!renamed);
    // Every member carries its section's name as its text.
    for (const QString &name : members) {
        const QString text = panel.context->lookupByName(name)->section();
        QCOMPARE(ParameterSectionList::normalised(text), home);
    }
    panel.verifyConsistent();
}

void tst_ParameterSections::unnamedSectionRenamedAway()
{
    Panel panel;
    Parameter *u = panel.add("u");
    ParameterSectionList *list = panel.list();
    ParameterSection *unnamed = list->section({});
    QSignalSpy renamed(unnamed, &ParameterSection::nameChanged);

    list->renameSection("", "X");
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(unnamed->name(), "X");
    QCOMPARE(u->section(), "X");
    QCOMPARE(panel.names(), QStringList { "X" });
    // The next parameter without a section brings the unnamed section back, last.
    panel.add("v");
    QCOMPARE(panel.names(), (QStringList { "X", "" }));

    // Renaming to the empty text while no unnamed section exists makes it the unnamed one.
    list->renameSection("", "Y");
    list->renameSection("X", "");
    QCOMPARE(panel.names(), (QStringList { "Y", "" }));
    QCOMPARE(list->section({}), unnamed);
    QCOMPARE(u->section(), "");
    panel.verifyConsistent();
}

void tst_ParameterSections::removeEmptySectionsKeepsUnnamed()
{
    Panel panel;
    Parameter *p = panel.add("p", "Kept");
    ParameterSectionList *list = panel.list();
    list->addSection("New Section");
    list->addSection("Empty");
    p->setSection("Moved");
    QCOMPARE(panel.names(), (QStringList { "New Section", "Empty", "Kept", "Moved", "" }));
    QPointer<ParameterSection> emptied = list->section("Kept");

    list->removeEmptySections();
    QCOMPARE(panel.names(), (QStringList { "Moved", "" }));
    QVERIFY(!emptied);
    QCOMPARE(list->section({})->parameters()->size(), 0);
}

void tst_ParameterSections::parametersThatLeave()
{
    Panel panel;
    Parameter *a = panel.add("a", "S");
    Parameter *b = panel.add("b", "S");
    panel.add("c", "S");
    ParameterSectionList *list = panel.list();

    // Renamed to "" the parameter leaves the named list and so its section, which stays.
    a->setName("");
    QCOMPARE(panel.members("S"), (QStringList { "b", "c" }));
    QVERIFY(list->placedName(a).isEmpty());
    a->setName("a2");
    QCOMPARE(panel.members("S"), (QStringList { "a2", "b", "c" }));

    // A destroyed parameter is forgotten by identity, with its record (the address is only
    // compared, never followed).
    const QObject *gone = b;
    delete b;
    QCOMPARE(panel.members("S"), (QStringList { "a2", "c" }));
    QVERIFY(list->placedName(const_cast<QObject *>(gone)).isEmpty());
    delete panel.context->lookupByName("c");
    delete a;
    QCOMPARE(panel.names(), (QStringList { "S", "" }));
    QCOMPARE(panel.members("S"), QStringList());
    // A parameter made afterwards (the allocator may hand out a freed address) is placed fresh.
    for (int i = 0; i < 3; ++i)
        panel.add(QStringLiteral("n%1").arg(i), "T");
    QCOMPARE(panel.members("T"), (QStringList { "n0", "n1", "n2" }));
    QCOMPARE(panel.members("S"), QStringList());
    panel.verifyConsistent();
}

void tst_ParameterSections::clearDropsEverythingThenPlacesSurvivors()
{
    Panel panel;
    panel.add("survivor", "A");
    auto doomed = std::make_unique<Parameter>(&panel.tree, panel.context);
    doomed->setName("doomed");
    doomed->setSection("B");
    ParameterSectionList *list = panel.list();
    QPointer<ParameterSection> unnamed = list->section({});

    list->clear();
    QCOMPARE(list->sections()->size(), 0);
    QVERIFY(!unnamed);
    QVERIFY(list->placedName(doomed.get()).isEmpty());
    // Before control returns the old project's parameters go; the next ones create their
    // sections, the unnamed one included.
    doomed.reset();
    panel.add("fresh");
    QCOMPARE(panel.names(), QStringList { "" });
    // A survivor of the clear is placed again once the clearing event is done.
    QTRY_COMPARE(panel.names(), (QStringList { "A", "" }));
    QCOMPARE(panel.members("A"), QStringList { "survivor" });
    panel.verifyConsistent();
}

void tst_ParameterSections::newParametersUntilSorted()
{
    Panel panel;
    Parameter *old = panel.add("old");
    ParameterSectionList *list = panel.list();
    ParameterSection *unnamed = list->section({});
    // What stood there when the list was made is not new.
    QVERIFY(!unnamed->holdsNew());
    QVERIFY(!list->isNew(old));
    QSignalSpy changes(unnamed, &ParameterSection::holdsNewChanged);

    Parameter *a = panel.add("a");
    Parameter *b = panel.add("b", "Unsorted");
    Parameter *c = panel.add("c", "S");
    QVERIFY(unnamed->holdsNew());
    QCOMPARE(changes.size(), 1);
    QVERIFY(list->isNew(a) && list->isNew(b));
    QVERIFY(!list->isNew(c));
    QVERIFY(!list->section("S")->holdsNew());

    // Sorted into a section and put back by hand, a parameter is where its owner wants it.
    a->setSection("S");
    QVERIFY(!list->isNew(a));
    QVERIFY(unnamed->holdsNew());
    a->setSection("");
    QVERIFY(!list->isNew(a));
    // The last new one leaving ends it.
    delete b;
    QVERIFY(!unnamed->holdsNew());
    QCOMPARE(changes.size(), 2);

    // Renaming the unnamed section gives its new members a section.
    Parameter *d = panel.add("d");
    QVERIFY(unnamed->holdsNew());
    list->renameSection("", "Named");
    QVERIFY(!list->isNew(d));
    QVERIFY(!unnamed->holdsNew());
    // A parameter that leaves the named list and comes back is new again.
    Parameter *e = panel.add("e");
    e->setName("");
    QVERIFY(!list->isNew(e));
    QVERIFY(!list->section({})->holdsNew());
    e->setName("e");
    QVERIFY(list->section({})->holdsNew());

    // A project being opened: what registers before the clearing event is done is its own,
    // and the survivors placed again afterwards are not new either.
    list->clear();
    Parameter *loaded = panel.add("loaded");
    QVERIFY(!list->isNew(loaded));
    QTRY_COMPARE(panel.members("S"), QStringList { "c" });
    QVERIFY(!list->isNew(e));
    QVERIFY(!list->section({})->holdsNew());
    Parameter *later = panel.add("later");
    QVERIFY(list->isNew(later));
    QVERIFY(list->section({})->holdsNew());
    panel.verifyConsistent();
}

void tst_ParameterSections::tenThousandParameters()
{
    Panel panel;
    ParameterSectionList *list = panel.list();
    for (int i = 0; i < 10000; ++i)
        panel.add(QStringLiteral("p%1").arg((i * 7919) % 10000), QStringLiteral("s%1").arg(i % 100));
    QCOMPARE(list->sections()->size(), 101);
    QCOMPARE(list->section("s42")->parameters()->size(), 100);
    list->renameSection("s1", "s2");
    QCOMPARE(list->section("s2")->parameters()->size(), 200);
    panel.verifyConsistent();
}

// A project being read: its parameters are followed but placed only when the read is done, each
// section filled in one change; what changes meanwhile counts as it stands at the end.
void tst_ParameterSections::heldPlacementInOneGo()
{
    Panel panel;
    panel.add("kept", "B");
    ParameterSectionList *list = panel.list();
    list->clear();
    list->holdPlacement();
    for (int i = 0; i < 2000; ++i)
        panel.add(QStringLiteral("p%1").arg((i * 7919) % 2000, 4, 10, QChar(u'0')),
                  QStringLiteral("S%1").arg(i % 4));
    Parameter *renamed = panel.add("zz", "S0");
    Parameter *moved = panel.add("m", "S1");
    auto gone = std::make_unique<Parameter>(&panel.tree, panel.context);
    gone->setName("gone");
    gone->setSection("S9");
    QCOMPARE(list->sections()->size(), 0);
    renamed->setName("aa");
    moved->setSection("B");
    gone.reset();
    QCOMPARE(list->sections()->size(), 0);

    QSignalSpy sectionResets(list->sections(), &zel::ZelList::resetEnd);
    QSignalSpy sectionInserts(list->sections(), &zel::ZelList::objectInsertEnd);
    list->placeHeld();
    QCOMPARE(panel.names(), (QStringList { "B", "S0", "S1", "S2", "S3" }));
    QCOMPARE(sectionResets.size(), 1);
    QCOMPARE(sectionInserts.size(), 0);
    for (const QString &name : { QStringLiteral("S0"), QStringLiteral("S1") }) {
        zel::ZelList *members = list->section(name)->parameters();
        QCOMPARE(members->size(), 500 + (name == u"S0" ? 1 : 0));
    }
    QCOMPARE(panel.members("S0").first(), QStringLiteral("aa"));
    QCOMPARE(panel.members("B"), QStringList { "m" });
    QVERIFY(!list->isNew(renamed));
    // Once placed, changes are followed one by one again; the survivor comes back after.
    renamed->setSection("S3");
    QCOMPARE(panel.members("S3").first(), QStringLiteral("aa"));
    QTRY_COMPARE(panel.members("B"), (QStringList { "kept", "m" }));
    // Ending a hold that is not there changes nothing.
    list->placeHeld();
    panel.verifyConsistent();
}

QTEST_GUILESS_MAIN(tst_ParameterSections)

#include "tst_parametersections.moc"
