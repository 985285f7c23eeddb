/*
 * Checks FilterListModel's filtering, sorting, lookups, JavaScript functions and predicate
 * handling against one fixed source list. initTestCase() fills that list once and no test changes
 * it, so expected names and row numbers stay the same from test to test. The model under test and
 * its QAbstractItemModelTester are rebuilt by init() and dropped by cleanup() around each test
 * function and data row, so no filter or sort setting carries over. Most checks go through
 * names(), which turns the proxy's rows into strings.
 */
#include "app/core/models/filterlistmodel.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/units/units.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QAbstractItemModelTester>
#include <QJSEngine>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using zel::Parameter;

namespace {

class NameLengthPredicate : public FilterPredicate
{
    Q_OBJECT

public:
    using FilterPredicate::FilterPredicate;
    int length = 2;
    bool filterAcceptsObject(QObject *object) override
    {
        // The name comes from a temporary model with no source, so nameOf() must work from the
        // object alone. For a null object the name is empty and the answer is false.
        return FilterListModel().nameOf(object).size() == length;
    }
};

} // namespace

// The proxy over a real object list of parameters (some with display data, one marked
// invisible), a plain object and a row without object; collation under English (US).
class TestFilterListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filter_data();
    void filter();
    void sort_data();
    void sort();
    void lookups();
    void functionsWithoutEngine();
    void predicateLifecycle();

private:
    Parameter *addParameter(const QString &name, const QString &section, int gui);
    QStringList names() const;

    zel::NameRegistry m_names;
    zel::ObjectFactoryRegistry m_factories;
    zel::Units m_units { nullptr };
    // Declared after the registries and units whose addresses it receives, so it is destroyed
    // before them.
    std::unique_ptr<zel::Context> m_context;
    zel::ObjectListModel m_source;
    QObject m_plain;
    std::unique_ptr<FilterListModel> m_model;
    // Declared after the model it watches, so it is also destroyed first.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// The append order fixes the source rows: 0 P10, 1 P2, 2 hidden, 3 without object, 4 p1, 5 plain
// object, 6 Q. The row numbers in lookups() and functionsWithoutEngine() rely on it.
void TestFilterListModel::initTestCase()
{
    // Set before init() builds the first model, so the expected sort order does not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_context = std::make_unique<zel::Context>(nullptr, &m_names, &m_factories, &m_units,
                                               nullptr, nullptr);
    m_plain.setObjectName("plain object");
    // gui: 0 without display data, 1 visible, -1 invisible.
    addParameter("P10", "Beta", 1);
    addParameter("P2", "Beta", 0);
    addParameter("hidden", "alpha", -1);
    m_source.append(nullptr);
    addParameter("p1", "Alpha", 0);
    m_source.append(&m_plain);
    addParameter("Q", "", 0);
}

void TestFilterListModel::cleanupTestCase()
{
    // The parameters go before the context they were made on.
    m_source.clear();
    // Direct children only: a parameter nested in another would be deleted with its parent and
    // then again from this list.
    qDeleteAll(findChildren<Parameter *>(Qt::FindDirectChildrenOnly));
}

Parameter *TestFilterListModel::addParameter(const QString &name, const QString &section,
                                             int gui)
{
    // Parented to the test object, which is how cleanupTestCase() finds it again.
    auto *parameter = new Parameter(this, m_context.get());
    parameter->setName(name);
    parameter->setSection(section);
    if (gui != 0)
        qobject_cast<zel::ParamGuiData *>(parameter->createComponent(Parameter::CID_Gui))
            ->setVisible(gui > 0);
    m_source.append(parameter);
    return parameter;
}

void TestFilterListModel::init()
{
    m_model = std::make_unique<FilterListModel>();
    m_model->setSourceModel(&m_source);
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestFilterListModel::cleanup()
{
    // The tester is connected to the model, so it goes first. After predicateLifecycle() both
    // pointers are already null and the resets do nothing.
    m_tester.reset();
    m_model.reset();
}

// Reads through rowCount() and get(), so the result is in proxy order; "-" marks a row without
// object and keeps it apart from an object with an empty name.
QStringList TestFilterListModel::names() const
{
    QStringList result;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QObject *object = m_model->get(row);
        result.append(object ? m_model->nameOf(object) : QStringLiteral("-"));
    }
    return result;
}

void TestFilterListModel::filter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("showInvisible");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty hides invisible")
        << "" << false << QStringList { "P10", "P2", "-", "p1", "plain object", "Q" };
    QTest::newRow("empty shows invisible")
        << "" << true << QStringList { "P10", "P2", "hidden", "-", "p1", "plain object", "Q" };
    QTest::newRow("case-insensitive") << "p1" << false << QStringList { "P10", "-", "p1" };
    QTest::newRow("anywhere in the name") << "OBJ" << false << QStringList { "-", "plain object" };
    // "hid" matches "hidden", but invisibility still excludes it; the row without object passes
    // whatever the pattern.
    QTest::newRow("invisible matching") << "hid" << false << QStringList { "-" };
    QTest::newRow("invisible shown") << "hid" << true << QStringList { "hidden", "-" };
    QTest::newRow("no match") << "zzz" << true << QStringList { "-" };
    // Read as a regular expression, "p." would match P10, P2, p1 and plain object.
    QTest::newRow("pattern characters are literal") << "p." << true << QStringList { "-" };
}

void TestFilterListModel::filter()
{
    QFETCH(QString, pattern);
    QFETCH(bool, showInvisible);
    // This setter only stores the flag; setting the pattern afterwards refilters the rows, even
    // with an empty pattern. In the opposite order "hidden" would still be missing when names()
    // runs.
    m_model->setShowInvisible(showInvisible);
    m_model->setFilterFixedString(pattern);
    QTEST(names(), "expected");
}

void TestFilterListModel::sort_data()
{
    QTest::addColumn<bool>("sortBySection");
    QTest::addColumn<QStringList>("expected");

    // Digit runs by value, case after letters, empty sections first.
    QTest::newRow("by name")
        << false << QStringList { "hidden", "p1", "P2", "P10", "plain object", "Q" };
    // The plain object and Q have no section and lead. "hidden" (alpha) and "p1" (Alpha) follow,
    // then Beta, where P2 precedes P10 by number although it was appended later.
    QTest::newRow("by section and name")
        << true << QStringList { "plain object", "Q", "hidden", "p1", "P2", "P10" };
}

void TestFilterListModel::sort()
{
    QFETCH(bool, sortBySection);
    // A row without object is equal to every row, which leaves no total order to check.
    zel::ObjectListModel objects;
    for (int row = 0; row < m_source.rowCount(); ++row) {
        if (m_source.get(row))
            objects.append(m_source.get(row));
    }
    m_model->setSourceModel(&objects);
    m_model->setShowInvisible(true);
    m_model->setSortBySection(sortBySection);
    // Setting a criterion only stores it.
    QCOMPARE(m_model->rowCount(), 5);
    // Applies the stored visibility flag: "hidden" joins the five rows counted above, giving the
    // six expected names.
    m_model->invalidateFilter();
    m_model->classBegin();
    m_model->componentComplete();
    QTEST(names(), "expected");
    // The local list dies with this function while m_model lives until cleanup(), so the model is
    // detached first.
    m_model->setSourceModel(nullptr);

    // Not sorted: the source order, even with a comparison set.
    FilterListModel unsorted;
    unsorted.setSourceModel(&m_source);
    unsorted.setSorted(false);
    unsorted.componentComplete();
    // P10 before P2 is the reverse of the sorted order, so these two rows are enough to show that
    // no sort took place.
    QCOMPARE(unsorted.get(0), m_source.get(0));
    QCOMPARE(unsorted.get(1), m_source.get(1));
}

void TestFilterListModel::lookups()
{
    m_model->setFilterFixedString("p");
    const QStringList shown = names();
    QCOMPARE(shown, (QStringList { "P10", "P2", "-", "p1", "plain object" }));
    QCOMPARE(m_model->get(-1), nullptr);
    QCOMPARE(m_model->get(m_model->rowCount()), nullptr);
    QCOMPARE(m_model->get(2), nullptr);
    // Lookups return proxy rows: p1 is source row 4 but moves up to 3 because "hidden" is filtered
    // out. Q, which the pattern rejects, gives -1.
    QCOMPARE(m_model->indexOf(m_source.get(4)), 3);
    QCOMPARE(m_model->indexOf(m_source.get(6)), -1);
    QCOMPARE(m_model->indexOfName("p1"), 3);
    // Name lookup is exact and case-sensitive, unlike the filter.
    QCOMPARE(m_model->indexOfName("P1"), -1);
    QCOMPARE(m_model->indexOfName("Q"), -1);
    QCOMPARE(m_model->nameOf(nullptr), QString());
    QCOMPARE(m_model->nameOf(&m_plain), QStringLiteral("plain object"));
}

void TestFilterListModel::functionsWithoutEngine()
{
    QSignalSpy filterSpy(m_model.get(), &FilterListModel::filterFunctionChanged);
    QSignalSpy lessSpy(m_model.get(), &FilterListModel::lessThanFunctionChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("filterFunction must be callable"));
    // A value that is not callable is refused with a warning: no signal is emitted and the stored
    // function stays undefined.
    m_model->setFilterFunction(QJSValue("not a function"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lessThanFunction must be callable"));
    m_model->setLessThanFunction(QJSValue());
    QCOMPARE(filterSpy.size(), 0);
    QCOMPARE(lessSpy.size(), 0);
    QVERIFY(m_model->filterFunction().isUndefined());

    // A model no engine knows: a function filter accepts every row, a comparison keeps the
    // source order.
    QJSEngine engine;
    const QJSValue rejectAll = engine.evaluate("(function () { return false })");
    const QJSValue greater = engine.evaluate("(function (a, b) { return a.name > b.name })");
    m_model->setFilterFunction(rejectAll);
    m_model->setFilterFunction(rejectAll);
    m_model->setLessThanFunction(greater);
    // Setting the same function twice signals twice, whereas setFilterPredicate() signals once for
    // a repeated pointer.
    QCOMPARE(filterSpy.size(), 2);
    QCOMPARE(lessSpy.size(), 1);
    m_model->setFilterFixedString("zzz");
    m_model->componentComplete();
    // All seven rows, "hidden" included: with a function set, neither "zzz" nor invisibility
    // filters anything.
    QCOMPARE(m_model->rowCount(), m_source.rowCount());
    QCOMPARE(m_model->get(0), m_source.get(0));
    QCOMPARE(m_model->get(6), m_source.get(6));
}

void TestFilterListModel::predicateLifecycle()
{
    QSignalSpy changed(m_model.get(), &FilterListModel::filterPredicateChanged);
    auto predicate = std::make_unique<NameLengthPredicate>();
    QSignalSpy target(predicate.get(), &FilterPredicate::targetModelChanged);
    m_model->setFilterPredicate(predicate.get());
    m_model->setFilterPredicate(predicate.get());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(target.size(), 1);
    QCOMPARE(predicate->targetModel(), m_model.get());
    // The predicate replaces pattern and invisibility alike.
    m_model->setFilterFixedString("zzz");
    // Length 2 selects P2 and p1. The row without object stays although the predicate would reject
    // null, so the model itself lets it through.
    QCOMPARE(names(), (QStringList { "P2", "-", "p1" }));

    // Destroyed while set: the rows keep their filtering until the next invalidation.
    predicate.reset();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m_model->filterPredicate(), nullptr);
    QCOMPARE(names(), (QStringList { "P2", "-", "p1" }));
    m_model->invalidateFilter();
    // With the predicate gone the stored pattern "zzz" applies again, and it matches no name.
    QCOMPARE(names(), (QStringList { "-" }));

    // Replaced, then the model destroyed: each side lets go of the other.
    NameLengthPredicate first;
    NameLengthPredicate second;
    m_model->setFilterPredicate(&first);
    m_model->setFilterPredicate(&second);
    QCOMPARE(first.targetModel(), nullptr);
    QCOMPARE(second.targetModel(), m_model.get());
    // Created after the predicate was attached, so the single signal counted below is the
    // detachment when the model is destroyed.
    QSignalSpy secondTarget(&second, &FilterPredicate::targetModelChanged);
    m_tester.reset();
    m_model.reset();
    QCOMPARE(second.targetModel(), nullptr);
    QCOMPARE(secondTarget.size(), 1);
}

QTEST_GUILESS_MAIN(TestFilterListModel)
#include "tst_filterlistmodel.moc"
