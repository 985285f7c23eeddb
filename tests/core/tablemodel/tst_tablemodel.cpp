/*
 * Exercises the item model of a table, both through the QAbstractItemModel interface and through
 * the table's own operations, and compares the resulting rows, column names and signals. Each case
 * starts from a fresh table with columns a, b and c and the rows { 1, 2, 3 } and { 4 }. The short
 * second row matters: it lets the cases reach cells that a row does not hold. Signal spies are
 * created before the step under test, so their counts cover only what follows them.
 */
#include "../tablesupport.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using ztest::TableFixture;

namespace {

// Plain int, because the role columns of the data tables are declared as int and QTest checks the
// type of each streamed value.
constexpr int kDisplay = BasicTableModel::DisplayRole;
constexpr int kValue = BasicTableModel::ValueRole;
constexpr int kColumn = BasicTableModel::TableColumnRole;

} // namespace

// Every case runs the model under QAbstractItemModelTester, which checks each announced
// insertion, removal, change and reset against the model's state.
class tst_TableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rolesAndFlags();
    void headerData();
    void insertRowsWithoutCells();
    void setDataLengthensTheRow();
    void setDataSameValueSameTypeIsSilent_data();
    void setDataSameValueSameTypeIsSilent();
    void setDataDisplayRoleParsesText();
    void setDataRefusals_data();
    void setDataRefusals();
    void insertColumnsShiftsLongRowsOnly();
    void removeColumnsDeletesColumnAndCells();
    void removeRowsClampsCount();
    void structuralRefusals();
    void setHeaderDataRenamesColumn();
    void renameThroughColumnProperty();
    void columnUpdateRefreshesColumn();
    void updateFromForeignColumnWarns();
    void clearKeepsColumns();
    void tableOperationsNotifyViews();

private:
    std::unique_ptr<TableFixture> m_fixture;
    std::unique_ptr<BasicTable> m_table;
    // Not owned here: it is obtained from m_table, and init() fetches it anew for each case.
    BasicTableModel *m_model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_TableModel::init()
{
    cleanup(); // after a failed init, cleanup did not run
    // Holds only for the running test function, hence the call in init(). A warning that a case
    // expects has to be announced with ignoreMessage().
    QTest::failOnWarning(QRegularExpression(".*"));
    m_fixture = std::make_unique<TableFixture>();
    m_table = m_fixture->makeTable("T", { "a", "b", "c" }, { { 1, 2, 3 }, { 4 } });
    m_model = m_table->basicModel();
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_TableModel::cleanup()
{
    // Reverse of the build order: the tester watches the model obtained from the table, and the
    // table was made by the fixture. Resetting an empty pointer does nothing, so init() can call
    // this before the first case.
    m_tester.reset();
    m_table.reset();
    m_fixture.reset();
}

void tst_TableModel::rolesAndFlags()
{
    // Compares the whole hash, so an added, dropped or renumbered role fails here.
    QCOMPARE(
        m_model->roleNames(),
        (QHash<int, QByteArray> { { 0, "display" }, { 257, "value" }, { 258, "tableColumn" } }));
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 3);
    const QModelIndex cell = m_model->index(0, 1);
    QCOMPARE(m_model->data(cell, kDisplay), QVariant(QStringLiteral("2.00")));
    QCOMPARE(m_model->data(cell, kValue), QVariant(2));
    QCOMPARE(m_model->data(cell, kColumn).value<TableColumn *>(), m_table->tableColumns().at(1));
    // The cell is flagged as editable, yet Qt::EditRole yields nothing; the model is read and
    // written through its own roles.
    QCOMPARE(m_model->data(cell, Qt::EditRole), QVariant());
    // A cell the row lacks.
    QCOMPARE(m_model->data(m_model->index(1, 2), kValue), QVariant());
    // The display role turns a missing cell into an empty string, while the value role above gives
    // an invalid QVariant.
    QCOMPARE(m_model->data(m_model->index(1, 2), kDisplay), QVariant(QString()));
    QCOMPARE(m_model->flags(cell),
             Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled
                 | Qt::ItemNeverHasChildren);
}

void tst_TableModel::headerData()
{
    m_table->tableColumns().at(0)->setUnit("l/min");
    QCOMPARE(m_model->headerData(0, Qt::Horizontal, kDisplay), QVariant("a [l/min]"));
    QCOMPARE(m_model->headerData(0, Qt::Vertical, kDisplay), QVariant("0"));
    QCOMPARE(m_model->headerData(1, Qt::Vertical, kDisplay), QVariant("1"));
    // The value role gives the section as a number, the display role gives text.
    QCOMPARE(m_model->headerData(2, Qt::Horizontal, kValue), QVariant(2));
    QCOMPARE(m_model->headerData(1, Qt::Vertical, kValue), QVariant(1));
    QCOMPARE(m_model->headerData(2, Qt::Horizontal, kColumn).value<TableColumn *>(),
             m_table->tableColumns().at(2));
    // An invalid QVariant also converts to a null pointer, so this accepts either form of "no
    // column".
    QCOMPARE(m_model->headerData(9, Qt::Horizontal, kColumn).value<TableColumn *>(), nullptr);
    QCOMPARE(m_model->headerData(0, Qt::Vertical, kColumn), QVariant());
    QCOMPARE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole), QVariant());
}

void tst_TableModel::insertRowsWithoutCells()
{
    // Inserting at rowCount() appends. The rows are then { 1, 2, 3 }, { 4 }, {}, {}, and the next
    // call puts one more empty row in front.
    QVERIFY(m_model->insertRows(m_model->rowCount(), 2));
    QVERIFY(m_model->insertRows(0, 1));
    QCOMPARE(m_table->rows(), (QList<QVariantList> { {}, { 1, 2, 3 }, { 4 }, {}, {} }));
    QCOMPARE(m_model->data(m_model->index(3, 0), kValue), QVariant());
    QCOMPARE(m_model->data(m_model->index(3, 0), kDisplay), QVariant(QString()));
}

void tst_TableModel::setDataLengthensTheRow()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QVERIFY(m_model->setData(m_model->index(1, 2), 7, kValue));
    // Row 1 held a single cell. Writing column 2 fills the gap at column 1 with an invalid
    // QVariant, and only the written cell is announced.
    QCOMPARE(m_table->rows().at(1), (QVariantList { 4, QVariant(), 7 }));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(1, 2));
    // In dataChanged an empty role list means that all roles may have changed.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int> {});
}

void tst_TableModel::setDataSameValueSameTypeIsSilent_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("notifies");
    QTest::newRow("same-int-value-role") << QVariant(2) << kValue << false;
    // QVariant(2) and QVariant(2.0) compare equal, so this row passes only if the types are
    // compared as well.
    QTest::newRow("equal-double-value-role") << QVariant(2.0) << kValue << true;
    QTest::newRow("other-int-value-role") << QVariant(5) << kValue << true;
    // The text's type differs from the cell's, so the parsed (equal) number is stored again.
    QTest::newRow("number-text-display-role") << QVariant("2") << kDisplay << true;
}

void tst_TableModel::setDataSameValueSameTypeIsSilent()
{
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, notifies);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    // setData() reports success even when the cell already holds the value and no signal follows.
    QVERIFY(m_model->setData(m_model->index(0, 1), value, role));
    QCOMPARE(changed.count(), notifies ? 1 : 0);
}

void tst_TableModel::setDataDisplayRoleParsesText()
{
    m_fixture->units.setDisplayUnitMap("mbar : bar");
    TableColumn *column = m_table->tableColumns().at(0);
    column->setType(DataType::Number);
    column->setUnit("mbar");
    QVERIFY(m_model->setData(m_model->index(0, 0), "1.5", kDisplay));
    // The text is read in the display unit and stored in the column's unit: 1.5 bar becomes 1500
    // mbar. Reading it back for display converts the other way and gives 1.50.
    QCOMPARE(m_model->data(m_model->index(0, 0), kValue).toDouble(), 1500.0);
    QCOMPARE(m_model->data(m_model->index(0, 0), kDisplay), QVariant("1.50"));
}

void tst_TableModel::setDataRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::newRow("other-role") << 0 << 0 << int(Qt::EditRole);
    QTest::newRow("invalid-index") << -1 << -1 << kValue;
    // Only rows 0 and 1 exist. A write beyond them is refused, not answered by adding rows.
    QTest::newRow("row-past-end") << 5 << 0 << kValue;
}

void tst_TableModel::setDataRefusals()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    const QList<QVariantList> before = m_table->rows();
    QVERIFY(!m_model->setData(m_model->index(row, column), 9, role));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_table->rows(), before);

    // An index of another model is refused as well.
    auto other = m_fixture->makeTable("O", { "a" }, { { 1 } });
    // Row 0 and column 0 exist in both models, so only the model stored in the index tells them
    // apart.
    QVERIFY(!m_model->setData(other->model()->index(0, 0), 9, kValue));
}

void tst_TableModel::insertColumnsShiftsLongRowsOnly()
{
    QSignalSpy fields(m_table.get(), &Table::fieldsChanged);
    m_table->insert(QVariantList { 9 });
    QVERIFY(m_model->insertColumns(1, 2));
    // Both new columns get the same name; names are not made unique.
    QCOMPARE(m_table->fields(), (QStringList { "a", "New Column", "New Column", "b", "c" }));
    // Only { 1, 2, 3 } has cells at or after position 1, so it alone receives two invalid cells. {
    // 4 } and { 9 } end before that position and stay as they are.
    QCOMPARE(m_table->rows(),
             (QList<QVariantList> { { 1, QVariant(), QVariant(), 2, 3 }, { 4 }, { 9 } }));
    // One signal covers both inserted columns.
    QCOMPARE(fields.count(), 1);
    TableColumn *added = m_table->tableColumns().at(1);
    QCOMPARE(added->type(), DataType::Generic);
    QCOMPARE(added->unit(), QString());
    QCOMPARE(added->parent(), m_table.get());

    QVERIFY(m_model->insertColumns(m_model->columnCount(), 1));
    QCOMPARE(m_table->fields().last(), QStringLiteral("New Column"));
}

void tst_TableModel::removeColumnsDeletesColumnAndCells()
{
    QSignalSpy fields(m_table.get(), &Table::fieldsChanged);
    QPointer<TableColumn> first = m_table->tableColumns().at(0);
    QVERIFY(m_model->removeColumns(0, 1));
    // The column object is already deleted when removeColumns() returns, not at some later turn of
    // the event loop.
    QVERIFY(first.isNull());
    QCOMPARE(m_table->fields(), (QStringList { "b", "c" }));
    // { 4 } loses its only cell but remains as an empty row.
    QCOMPARE(m_table->rows(), (QList<QVariantList> { { 2, 3 }, {} }));
    QCOMPARE(fields.count(), 1);

    // Column 1 is now "c". The empty row has no cell there and is left alone.
    QVERIFY(m_model->removeColumns(1, 1));
    QCOMPARE(m_table->rows(), (QList<QVariantList> { { 2 }, {} }));
}

void tst_TableModel::removeRowsClampsCount()
{
    m_table->insert(QVariantList { 5 });
    // Three rows exist, so only two remain from row 1 on. The count of 10 is cut to 2 and the call
    // succeeds.
    QVERIFY(m_model->removeRows(1, 10));
    QCOMPARE(m_table->rows(), (QList<QVariantList> { { 1, 2, 3 } }));
}

void tst_TableModel::structuralRefusals()
{
    QVERIFY(!m_model->insertRows(-1, 1));
    QVERIFY(!m_model->insertRows(3, 1));
    QVERIFY(!m_model->insertRows(0, 0));
    QVERIFY(!m_model->insertColumns(4, 1));
    QVERIFY(!m_model->insertColumns(0, -1));
    // Position 2 equals rowCount(): valid for inserting, where it appends, but not for removing.
    QVERIFY(!m_model->removeRows(2, 1));
    QVERIFY(!m_model->removeRows(0, -2));
    // Unlike removeRows(), a column count that runs past the end is refused and not clamped:
    // columns 2 and 3 are asked for, but 2 is the last.
    QVERIFY(!m_model->removeColumns(2, 2));
    QVERIFY(!m_model->removeColumns(-1, 1));
    QVERIFY(!m_model->setHeaderData(7, Qt::Horizontal, "x"));
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 3);
}

void tst_TableModel::setHeaderDataRenamesColumn()
{
    QSignalSpy header(m_model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy fields(m_table.get(), &Table::fieldsChanged);
    QVERIFY(!m_model->setHeaderData(0, Qt::Vertical, "Flow"));
    QCOMPARE(header.count(), 0);

    // The role is not checked: a horizontal header is renamed even with Qt::DecorationRole.
    QVERIFY(m_model->setHeaderData(0, Qt::Horizontal, "Flow", Qt::DecorationRole));
    QCOMPARE(m_table->fields(), (QStringList { "Flow", "b", "c" }));
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.at(0), (QVariantList { QVariant::fromValue(Qt::Horizontal), 0, 0 }));
    QCOMPARE(fields.count(), 1);

    // Through the meta-object, as QML calls it.
    bool ok = false;
    // The method is looked up at run time by name and argument types, so this fails if
    // setHeaderData() is not invokable. The method's own result arrives in ok.
    QVERIFY(QMetaObject::invokeMethod(m_model, "setHeaderData", Q_RETURN_ARG(bool, ok),
                                      Q_ARG(int, 1), Q_ARG(Qt::Orientation, Qt::Horizontal),
                                      Q_ARG(QVariant, QVariant("B")), Q_ARG(int, 0)));
    QVERIFY(ok);
    QCOMPARE(m_table->fields().at(1), QStringLiteral("B"));
}

void tst_TableModel::renameThroughColumnProperty()
{
    QSignalSpy header(m_model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy fields(m_table.get(), &Table::fieldsChanged);
    m_table->tableColumns().at(2)->setProperty("name", "C");
    // A rename is announced at once, without settle(), unlike the display settings in
    // columnUpdateRefreshesColumn().
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.at(0), (QVariantList { QVariant::fromValue(Qt::Horizontal), 2, 2 }));
    QCOMPARE(fields.count(), 1);
    QCOMPARE(m_model->headerData(2, Qt::Horizontal, kDisplay), QVariant("C"));
}

void tst_TableModel::columnUpdateRefreshesColumn()
{
    QSignalSpy header(m_model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    TableColumn *column = m_table->tableColumns().at(1);
    column->setDisplayDecimals(0);
    column->setNotation(NumberFormatter::Scientific);
    // Nothing is sent yet. Both settings are gathered into one refresh, which arrives during
    // settle().
    QCOMPARE(changed.count(), 0);
    ztest::settle();
    QCOMPARE(header.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0, 1));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, 1));
    // The refresh spans all rows of the column but names only the display role, since the stored
    // values stay the same.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int> { Qt::DisplayRole });
}

void tst_TableModel::updateFromForeignColumnWarns()
{
    auto other = m_fixture->makeTable("O", { "x" });
    TableColumn *foreign = other->tableColumns().at(0);
    // Runs before the connect, so that an update still pending from building the other table
    // cannot reach m_model.
    ztest::settle();
    connect(foreign, &TableColumn::updateChanged, m_model, &BasicTableModel::tableColumnUpdated);
    QSignalSpy header(m_model, &QAbstractItemModel::headerDataChanged);
    // Must precede the warning. It exempts this one message from failOnWarning(), and the case
    // also fails if the message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::BasicTableModel::tableColumnUpdated "
                                            "TableColumn not found zel::TableColumn"));
    foreign->setDisplayDecimals(6);
    ztest::settle();
    QCOMPARE(header.count(), 0);

    // Called without a sender: nothing happens.
    m_model->tableColumnUpdated();
    // The announced message is used up by now, so a warning from the direct call would fail the
    // case as well.
    QCOMPARE(header.count(), 0);
}

void tst_TableModel::clearKeepsColumns()
{
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    m_table->clear();
    // Clearing is announced as one model reset; the columns survive it.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_table->fields(), (QStringList { "a", "b", "c" }));
}

void tst_TableModel::tableOperationsNotifyViews()
{
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_table->insert(QVariantMap { { "c", 8 } });
    // The first map selects rows, the second gives the new cells. Only the row just inserted has 8
    // in "c", and its two written cells account for the two dataChanged signals.
    m_table->update({ { "c", 8 } }, { { "a", 1 }, { "b", 1 } });
    m_table->remove({ { "a", 4 } });
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_table->rows(), (QList<QVariantList> { { 1, 2, 3 }, { 1, 1, 8 } }));
}

// A QCoreApplication is enough, as no case creates a window or widget.
QTEST_GUILESS_MAIN(tst_TableModel)
#include "tst_tablemodel.moc"
