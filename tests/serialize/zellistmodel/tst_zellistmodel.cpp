/*
 * Checks that the model of a ZelList reports list edits as standard row notifications and hands
 * out the listed objects through any role. ModelLog turns the model's signals into short strings,
 * and rows() reads the current content back, so a test edits the list, compares the log and then
 * the rows. QAbstractItemModelTester runs alongside in several tests and reports broken model
 * rules as warnings, which init() turns into failures. The message handler from initTestCase()
 * sits in front of that and filters one expected complaint. The edits come from the list itself,
 * from undo and redo, from by-name calls on the model and from JSON.
 */
#include "../zeltestobjects.h"

#include "zel/serialize/timebase.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace zel;

namespace {

// Logs the item-model notifications a view would get.
class ModelLog
{
public:
    explicit ModelLog(QAbstractItemModel *model)
    {
        // The connections use m_context as their receiver, so they end with the log and no lambda
        // runs with a dangling this, even though the model may live longer.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             entries.append(QStringLiteral("inserted %1 %2").arg(first).arg(last));
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             entries.append(QStringLiteral("removed %1 %2").arg(first).arg(last));
                         });
        // The logged target uses the numbering from before the move: "moved 0 3" in a three-row
        // list puts row 0 behind the last row.
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int row) {
                             entries.append(QStringLiteral("moved %1 %2").arg(first).arg(row));
                         });
        // Only the number of roles is logged. An empty role list is Qt's way of saying that all
        // roles may have changed, hence the trailing 0 in the expected strings.
        QObject::connect(
            model, &QAbstractItemModel::dataChanged, &m_context,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                entries.append(QStringLiteral("changed %1 %2 %3")
                                   .arg(from.row())
                                   .arg(to.row())
                                   .arg(roles.size()));
            });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context,
                         [this] { entries.append(QStringLiteral("reset")); });
    }
    // Hands over the entries and empties the log, so each comparison covers just what happened
    // since the previous take().
    QStringList take() { return std::exchange(entries, {}); }
    QStringList entries;

private:
    QObject m_context;
};

// A lambda has to be captureless to serve as a QtMessageHandler, so the handler it forwards to is
// kept here instead of in a capture.
QtMessageHandler s_testHandler = nullptr;

// The parent owns the result; with a null parent nothing owns it at this point.
QObject *named(const QString &name, QObject *parent)
{
    auto *object = new QObject(parent);
    object->setObjectName(name);
    return object;
}

// Lists the object names in row order, with "-" for a row that holds a null object. Qt::UserRole +
// 1 is 257, the "modelData" role.
QStringList rows(QAbstractItemModel *model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row) {
        QObject *object = model->index(row, 0).data(Qt::UserRole + 1).value<QObject *>();
        result.append(object ? object->objectName() : QStringLiteral("-"));
    }
    return result;
}

} // namespace

class tst_ZelListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every role, Qt::DisplayRole included, yields the object, while the model tester
        // expects text for the display role; drop exactly that complaint, report the rest.
        s_testHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (!text.contains(QLatin1String("variant.canConvert<QString>()")))
                    s_testHandler(type, context, text);
            });
    }
    void init()
    {
        // The pattern holds for one test function only, so it is set again before each. It is also
        // what makes the testers' Warning mode count, since a mere warning would not fail a test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        TimeBase::setTestClock([] { return 1000.0; });
    }
    void cleanup() { TimeBase::resetTestClock(); }

    void dataAndRoles();
    void notificationsFollowTheList();
    void undoAndRedoReachTheModel();
    void invokablesForward();
    void nestedResetSeenOnce();
};

void tst_ZelListModel::dataAndRoles()
{
    ZelHistory history;
    ZelList list(nullptr, &history);
    QObject *a = named("a", &list);
    list.append(a);
    ZelListModel *model = list.model();
    QCOMPARE(model->roleNames(), (QHash<int, QByteArray> { { 257, "modelData" } }));
    QCOMPARE(model->rowCount(), 1);
    // A valid parent index gives the same count as the root.
    QCOMPARE(model->rowCount(model->index(0, 0)), 1);
    // 999 is not among the role names, yet it has to yield the object as well.
    for (int role : { int(Qt::DisplayRole), 257, 999 })
        QCOMPARE(model->data(model->index(0, 0), role).value<QObject *>(), a);
    // Rows outside the list read as a null object, never as an invalid variant.
    QStandardItemModel rowsElsewhere(3, 1);
    // The second index is valid in its own three-row model, but its row 1 lies past the single row
    // of this list.
    for (const QModelIndex &index : { QModelIndex(), rowsElsewhere.index(1, 0) }) {
        const QVariant value = model->data(index, 257);
        QVERIFY(value.isValid());
        QCOMPARE(value.metaType(), QMetaType::fromType<QObject *>());
        QCOMPARE(value.value<QObject *>(), nullptr);
    }
}

void tst_ZelListModel::notificationsFollowTheList()
{
    // Declared before the list so that it is destroyed after it.
    ZelHistory history;
    ZelList list(nullptr, &history);
    QAbstractItemModelTester tester(list.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelLog log(list.model());
    QObject *a = named("a", &list);
    QObject *b = named("b", &list);
    QObject *c = named("c", &list);
    list.append(a);
    list.append(b);
    // Row 1 is reported twice: b is appended there, then c takes the place and pushes b to row 2.
    list.insert(1, c);
    QCOMPARE(log.take(), (QStringList { "inserted 0 0", "inserted 1 1", "inserted 1 1" }));
    QCOMPARE(rows(list.model()), (QStringList { "a", "c", "b" }));
    // From a, c, b the first row goes to the end, giving c, b, a. The move from 2 to 0 below
    // brings it back to the front.
    list.move(0, 3);
    QCOMPARE(log.take(), (QStringList { "moved 0 3" }));
    QCOMPARE(rows(list.model()), (QStringList { "c", "b", "a" }));
    list.move(2, 0);
    QCOMPARE(rows(list.model()), (QStringList { "a", "c", "b" }));
    log.take();
    // Setting null keeps the row and changes its data, so the list is now a, null, b and no
    // removal is reported.
    list.set(1, nullptr);
    QCOMPARE(log.take(), (QStringList { "changed 1 1 0" }));
    list.remove(0);
    QCOMPARE(log.take(), (QStringList { "removed 0 0" }));
    list.replaceAll({ b, a });
    QCOMPARE(log.take(), (QStringList { "reset" }));
    QCOMPARE(rows(list.model()), (QStringList { "b", "a" }));
    // The list drops the row of a deleted member by itself, so the model never shows a dangling
    // pointer there.
    delete b; // destroyed elsewhere
    QCOMPARE(log.take(), (QStringList { "removed 0 0" }));
    QCOMPARE(rows(list.model()), (QStringList { "a" }));
}

void tst_ZelListModel::undoAndRedoReachTheModel()
{
    TestDocument document;
    ZelListModel *model = document.nodes()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelLog log(model);
    document.addNode(0)->setObjectName("a");
    document.addNode(1)->setObjectName("b");
    document.removeNode(0);
    QCOMPARE(log.take(), (QStringList { "inserted 0 0", "inserted 1 1", "removed 0 0" }));

    // Each of the three document calls is undone by its own step, in reverse order: a returns at
    // row 0, then b leaves row 1, then a leaves row 0.
    document.history()->rewindCluster();
    QCOMPARE(log.take(), (QStringList { "inserted 0 0" }));
    QCOMPARE(model->rowCount(), 2);
    document.history()->rewindCluster();
    document.history()->rewindCluster();
    QCOMPARE(log.take(), (QStringList { "removed 1 1", "removed 0 0" }));
    document.history()->forwardCluster();
    QCOMPARE(log.take(), (QStringList { "inserted 0 0" }));
    QCOMPARE(model->rowCount(), 1);
}

void tst_ZelListModel::invokablesForward()
{
    TestDocument document;
    ZelListModel *model = document.nodes()->model();
    ModelLog log(model);
    QObject *x = named("x", nullptr);
    QObject *y = named("y", nullptr);
    // invokeMethod() returns false if no method matches the name and argument types, so QVERIFY
    // checks that the call is reachable by name; the effect is checked through rows().
    QVERIFY(QMetaObject::invokeMethod(model, "insert", Q_ARG(int, 0), Q_ARG(QObject *, x)));
    QVERIFY(QMetaObject::invokeMethod(model, "insert", Q_ARG(int, 1), Q_ARG(QObject *, y)));
    QVERIFY(QMetaObject::invokeMethod(model, "move", Q_ARG(int, 1), Q_ARG(int, 0)));
    QCOMPARE(rows(model), (QStringList { "y", "x" }));
    QObject *z = named("z", nullptr);
    QVERIFY(QMetaObject::invokeMethod(model, "set", Q_ARG(int, 0), Q_ARG(QObject *, z)));
    QVERIFY(QMetaObject::invokeMethod(model, "remove", Q_ARG(int, 1)));
    QCOMPARE(rows(model), (QStringList { "z" }));
    const qsizetype records = document.history()->records().size();
    // The later time sets the clear apart from the edits made at 1000.0, so that one
    // rewindCluster() restores the single row and leaves those edits in place.
    TimeBase::setTestClock([] { return 1001.0; });
    QVERIFY(QMetaObject::invokeMethod(model, "clear"));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(document.history()->records().size(), records + 1);
    log.take();
    // The clear is one undoable step, seen by the view as a reset.
    document.history()->rewindCluster();
    QCOMPARE(log.take(), (QStringList { "reset" }));
    QCOMPARE(model->rowCount(), 1);
    // Has to be announced before the call, or the warning would fail the test. The invocation
    // still returns true, because the method ran and merely refused the index.
    QTest::ignoreMessage(QtWarningMsg, "zel::ZelList::remove Index out of bounds 4");
    QVERIFY(QMetaObject::invokeMethod(model, "remove", Q_ARG(int, 4)));
}

void tst_ZelListModel::nestedResetSeenOnce()
{
    // Reading a reference list resets the list inside an outer reset; views see one reset.
    ZelHistory history;
    ObjectFactoryRegistry registry;
    ZelList list(nullptr, &history);
    QAbstractItemModelTester tester(list.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ModelLog log(list.model());
    JsonContext context(&registry);
    QObject *known = named("known", &list);
    // Id 3 can be resolved while reading, id 4 cannot. Row 1 therefore stays null until the
    // registration at the end fills it, which views see as a plain data change.
    context.registerObjectId(known, 3);
    list.fromJson(QJsonArray { 3, 4 }, &context);
    QCOMPARE(log.take(), (QStringList { "changed 0 0 0", "reset" }));
    QCOMPARE(rows(list.model()), (QStringList { "known", "-" }));
    context.registerObjectId(named("later", &list), 4);
    QCOMPARE(log.take(), (QStringList { "changed 1 1 0" }));
}

QTEST_MAIN(tst_ZelListModel)

#include "tst_zellistmodel.moc"
