/*
 * Writes true through one filter of a named group and checks that the other members are triggered
 * and that their next inverse yields false. Most tests call the filters directly through Member,
 * whose spy counts the trigger signal; the last one puts filters into the chains of three
 * parameters and looks at the values that come out. Groups are looked up through the static
 * FilterOptionGroup::members, so they are shared by the whole process and not tied to a context.
 * The tests therefore use different group names, and their filters leave the groups when they are
 * destroyed.
 */
#include "../filters2support.h"

#include "zel/core/filters/filteroptiongroup.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace zel;
using ztest::ContextFixture;

namespace {

// A member with a spy on its inverse trigger.
struct Member
{
    // The spy is built from filter.get(), so this works only while filter is declared before
    // triggered: members are initialised in declaration order, whatever the order of this list.
    explicit Member(const QString &group, Context *context = nullptr)
        : filter(std::make_unique<FilterOptionGroup>(nullptr, context))
        , triggered(filter.get(), &Filter::triggerInverseFilter)
    {
        filter->setGroupName(group);
    }
    // Runs the inverse the way a chain would and returns what would be passed on. That is the
    // argument itself, or false when another member's true write has left a pending false here.
    QVariant write(const QVariant &value)
    {
        return filter->filterInverse(value, Filter::ValueToRaw);
    }

    // Owned here without a QObject parent, so a test can destroy the filter early and watch it
    // leave its group.
    std::unique_ptr<FilterOptionGroup> filter;
    QSignalSpy triggered;
};

} // namespace

class tst_OptionGroup : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so any warning fails the row that caused it.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void trueWriteClearsTheOthers_data();
    void trueWriteClearsTheOthers();
    void clearedFlagIsConsumedOnce();
    void emptyGroupNameIsAlone();
    void renamingMovesBetweenGroups();
    void destroyedMemberLeaves();
    void applyPassesThrough();
    void json();
    void membersWriteFalseThroughTheirChains_data();
    void membersWriteFalseThroughTheirChains();
};

// The rows show that the written value is judged as a bool: 1 and the text "true" clear like true,
// while 0 and an invalid value act like false.
void tst_OptionGroup::trueWriteClearsTheOthers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("clears");
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("one") << QVariant(1) << true;
    QTest::newRow("text") << QVariant("true") << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("zero") << QVariant(0) << false;
    QTest::newRow("invalid") << QVariant() << false;
}

void tst_OptionGroup::trueWriteClearsTheOthers()
{
    QFETCH(QVariant, value);
    QFETCH(bool, clears);
    // Members of one group need not share a context.
    ContextFixture one;
    ContextFixture two;
    // Two members have different contexts and the third has none, yet members() lists all three,
    // in the order in which they joined.
    Member a("valves", &one.context);
    Member b("valves", &two.context);
    Member c("valves");
    QCOMPARE(FilterOptionGroup::members("valves"),
             (QList<FilterOptionGroup *> { a.filter.get(), b.filter.get(), c.filter.get() }));

    // The writer gets its own value back unchanged and is not triggered itself; only the others
    // are asked to run their inverse again.
    QCOMPARE(a.write(value), value);
    QCOMPARE(a.triggered.count(), 0);
    QCOMPARE(b.triggered.count(), clears ? 1 : 0);
    QCOMPARE(c.triggered.count(), clears ? 1 : 0);
    // The others' next inverse yields false, whatever it is given.
    const QVariant expected = clears ? QVariant(false) : QVariant(0);
    // The argument is 0 on purpose. In the rows that clear nothing, a true value written by b
    // would leave a pending false on c, and c would no longer pass its own argument on.
    QCOMPARE(b.write(0), expected);
    QCOMPARE(c.write(0), expected);
}

void tst_OptionGroup::clearedFlagIsConsumedOnce()
{
    Member a("pumps");
    Member b("pumps");
    a.write(true);
    a.write(true); // twice: still one pending false
    // The signal is emitted for both writes, but the pending false is a flag and not a counter, so
    // the next write to b uses it up.
    QCOMPARE(b.triggered.count(), 2);
    // A write that takes the pending false does not clear the others. As a bool, "anything" is
    // true, yet the check on a below finds one trigger, and that comes from the 7.
    QCOMPARE(b.write(QVariant("anything")), QVariant(false));
    QCOMPARE(b.write(QVariant(false)), QVariant(false));
    QCOMPARE(b.write(QVariant(7)), QVariant(7)); // consumed; and b's true write clears a
    QCOMPARE(a.triggered.count(), 1);
    QCOMPARE(a.write(true), QVariant(false));
}

// Two filters that both have the empty name are not a group: the lookup finds none, and a true
// write by one leaves the other alone.
void tst_OptionGroup::emptyGroupNameIsAlone()
{
    Member a("");
    Member b("");
    QCOMPARE(FilterOptionGroup::members(""), QList<FilterOptionGroup *>());
    a.write(true);
    QCOMPARE(b.triggered.count(), 0);
    QCOMPARE(b.write(true), QVariant(true));
}

void tst_OptionGroup::renamingMovesBetweenGroups()
{
    Member a("old");
    Member b("old");
    Member c("new");
    QSignalSpy renamed(b.filter.get(), &FilterOptionGroup::groupNameChanged);
    // The second call sets the name b already has. It must neither emit again nor list b twice.
    b.filter->setGroupName("new");
    b.filter->setGroupName("new");
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(FilterOptionGroup::members("old"), QList<FilterOptionGroup *> { a.filter.get() });
    // b was created before c but comes last here, because renaming appends it to the group it
    // joins.
    QCOMPARE(FilterOptionGroup::members("new"),
             (QList<FilterOptionGroup *> { c.filter.get(), b.filter.get() }));

    a.write(true);
    QCOMPARE(b.triggered.count(), 0);
    c.write(true);
    QCOMPARE(b.triggered.count(), 1);
    QCOMPARE(a.triggered.count(), 0);

    // A null name takes b out of its group without putting it in another.
    b.filter->setGroupName(QString());
    QCOMPARE(FilterOptionGroup::members("new"), QList<FilterOptionGroup *> { c.filter.get() });
}

void tst_OptionGroup::destroyedMemberLeaves()
{
    Member a("heaters");
    // Held by pointer so that b, with its spy and filter, can be destroyed while its neighbours a
    // and c stay in the group.
    auto b = std::make_unique<Member>("heaters");
    Member c("heaters");
    b.reset();
    QCOMPARE(FilterOptionGroup::members("heaters"),
             (QList<FilterOptionGroup *> { a.filter.get(), c.filter.get() }));
    a.write(true); // would touch freed memory if b were still listed
    QCOMPARE(c.triggered.count(), 1);
    // Destroying the last members must leave an empty list behind, which a later lookup of the
    // name returns.
    c.filter.reset();
    a.filter.reset();
    QCOMPARE(FilterOptionGroup::members("heaters"), QList<FilterOptionGroup *>());
}

void tst_OptionGroup::applyPassesThrough()
{
    Member a("lights");
    Member b("lights");
    // A true value passing in the apply direction is no write: it does not clear b.
    QCOMPARE(a.filter->filterApply(QVariant(true), Filter::RawToValue), QVariant(true));
    QCOMPARE(b.triggered.count(), 0);
    a.write(true);
    // The cleared flag affects the inverse only.
    QCOMPARE(b.filter->filterApply(QVariant(true), Filter::RawToValue), QVariant(true));
    // The apply call above did not use up the pending false, so this inverse still yields it.
    QCOMPARE(b.write(true), QVariant(false));
}

void tst_OptionGroup::json()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterOptionGroup f(nullptr, &fx.context);
    f.setObjectName("opt");
    f.setGroupName("mode");
    // The filter's own JSON has these two keys and nothing else. The type name is added only when
    // the context writes the filter, as checked further down.
    QCOMPARE(f.toJson(&context).toObject(),
             QJsonDocument::fromJson(R"({"objectName": "opt", "groupName": "mode"})").object());

    // Reading JSON joins the group.
    FilterOptionGroup g(nullptr, &fx.context);
    g.fromJson(QJsonDocument::fromJson(R"({"groupName": "mode"})").object(), &context);
    QCOMPARE(FilterOptionGroup::members("mode"), (QList<FilterOptionGroup *> { &f, &g }));

    // A file names the kind by its type; the filter it makes joins the group too.
    const QJsonValue typed = context.toJson(&f);
    QCOMPARE(typed.toObject().value("@type"), QJsonValue("zel::FilterOptionGroup"));
    {
        // Owns the filter built from JSON. When the block ends it deletes that filter, and the
        // last check sees the group back at two members.
        QObject parent;
        auto *made = qobject_cast<FilterOptionGroup *>(
            context.constructFromJson(QString(), typed, &parent));
        QVERIFY(made);
        QCOMPARE(made->objectName(), QStringLiteral("opt"));
        QCOMPARE(FilterOptionGroup::members("mode"), (QList<FilterOptionGroup *> { &f, &g, made }));
    }
    QCOMPARE(FilterOptionGroup::members("mode"), (QList<FilterOptionGroup *> { &f, &g }));
}

void tst_OptionGroup::membersWriteFalseThroughTheirChains_data()
{
    QTest::addColumn<Filter::Direction>("direction");
    QTest::newRow("raw-to-value") << Filter::RawToValue;
    QTest::newRow("value-to-raw") << Filter::ValueToRaw;
}

// Runs the same sequence with the chain in both directions, so the group has to work whichever way
// the chain turns a written value.
void tst_OptionGroup::membersWriteFalseThroughTheirChains()
{
    QFETCH(Filter::Direction, direction);
    ContextFixture fx;
    std::vector<std::unique_ptr<Parameter>> params;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<Parameter>(&fx.context);
        FilterChain *chain = ztest::chainOf(*p);
        chain->setDirection(direction);
        chain->setApplyInterval(0);
        auto *f = new FilterOptionGroup(nullptr, &fx.context);
        f->setGroupName("modes");
        chain->filters()->append(f);
        // The filter is already in its group here, so each round takes the truth from the one
        // before: the second write clears the first parameter, and the third clears the second.
        p->assignValue(true, Parameter::WfDefault);
        params.push_back(std::move(p));
    }
    Parameter &a = *params[0];
    Parameter &b = *params[1];
    Parameter &c = *params[2];
    ztest::settle();
    // Each true write above cleared the earlier members: only the last one is still true.
    if (direction == Filter::RawToValue) {
        // Raw is compared only in this direction, where a written value reaches raw through the
        // inverse and the cleared members must have written false there too.
        QCOMPARE(a.raw(), QVariant(false));
        QCOMPARE(b.raw(), QVariant(false));
    }
    QCOMPARE(a.value(), QVariant(false));
    QCOMPARE(b.value(), QVariant(false));
    QCOMPARE(c.value(), QVariant(true));

    // A true write to A leaves A true and makes B and C false.
    a.assignValue(true, Parameter::WfDefault);
    ztest::settle();
    QCOMPARE(a.value(), QVariant(true));
    QCOMPARE(b.value(), QVariant(false));
    QCOMPARE(c.value(), QVariant(false));
    if (direction == Filter::RawToValue) {
        QCOMPARE(a.raw(), QVariant(true));
        QCOMPARE(c.raw(), QVariant(false));
    }

    // A false write changes nothing for the others.
    b.assignValue(true, Parameter::WfDefault);
    ztest::settle();
    QCOMPARE(a.value(), QVariant(false));
    // The true write before moved the truth from a to b. Taking it back leaves all three false: a
    // group may have no true member, and none is chosen in its place.
    b.assignValue(false, Parameter::WfDefault);
    ztest::settle();
    QCOMPARE(b.value(), QVariant(false));
    QCOMPARE(a.value(), QVariant(false));
    QCOMPARE(c.value(), QVariant(false));
}

QTEST_GUILESS_MAIN(tst_OptionGroup)
#include "tst_optiongroup.moc"
