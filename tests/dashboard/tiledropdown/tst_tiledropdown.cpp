/*
 * Checks how a drop-down tile holds its radius, colours and parameter reference through property
 * writes, JSON and undo. One started program serves the whole run, while init() and cleanup() give
 * each test function, and each data row, a fresh dashboard. addTile() builds a tile from JSON keys
 * and empties the history, so later record counts cover just the test's own edits. Tests that
 * point a tile at a parameter on the stack break that link before returning, because cleanup()
 * runs only after the test's locals are gone.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tiledropdownlist.h"
#include "zel/core/param/parameter.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zel;

class tst_TileDropDown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void radius_data();
    void radius();
    void parameterReference();
    void referenceResolvingLater();
    void undoOfDeleteRestoresTheTile();

private:
    TileDropDownList *addTile(const QJsonObject &keys = {})
    {
        auto *tile = qobject_cast<TileDropDownList *>(m_dashboard->createTile(
                dashtest::tileJson(QStringLiteral("TileDropDownList"), keys)));
        m_dashboard->history()->clear();
        return tile;
    }

    dashtest::Program m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileDropDown::defaults()
{
    TileDropDownList *tile = addTile();
    QVERIFY(tile);
    QVERIFY(!tile->parameter());
    QCOMPARE(tile->color(), QStringLiteral("Button"));
    QCOMPARE(tile->textColor(), QStringLiteral("Button Text"));
    QCOMPARE(tile->radius(), 0.0);
    QVERIFY(!tile->hasTitlebar());
    JsonContext context(m_program.s.objectFactoryRegistry);
    QCOMPARE(context.jsonType(tile), QStringLiteral("TileDropDownList"));
}

void tst_TileDropDown::radius_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("radius");
    // The expected count of both radiusChanged signals and history records, since a write that
    // changes nothing must produce neither.
    QTest::addColumn<int>("records");

    QTest::newRow("2.5") << QVariant(2.5) << 2.5 << 1;
    QTest::newRow("text \"2\" as from QML") << QVariant(QStringLiteral("2")) << 2.0 << 1;
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 1.5 << 0;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 1.5 << 0;
    QTest::newRow("same") << QVariant(1.5) << 1.5 << 0;
}

void tst_TileDropDown::radius()
{
    QFETCH(QVariant, value);
    QFETCH(double, radius);
    QFETCH(int, records);

    TileDropDownList *tile = addTile({ { "radius", 1.5 } });
    QSignalSpy spy(tile, &TileDropDownList::radiusChanged);
    // True is expected in every row, even for NaN: it says that the property exists and the value
    // converts, not that the radius changed.
    QVERIFY(tile->setProperty("radius", value));
    QCOMPARE(tile->radius(), radius);
    QCOMPARE(spy.count(), records);
    QCOMPARE(m_dashboard->history()->records().size(), records);

    JsonContext context(m_program.s.objectFactoryRegistry);
    tile->fromJson(QJsonObject { { "radius", 2.5 } }, &context);
    QCOMPARE(tile->radius(), 2.5);
    QCOMPARE(context.toJson(tile).toObject().value("radius"), QJsonValue(2.5));
    // JSON is stricter than a property write: the text "3" leaves the radius at 2.5, while the row
    // that writes the text "2" gets 2.0.
    tile->fromJson(QJsonObject { { "radius", "3" } }, &context);
    QCOMPARE(tile->radius(), 2.5);
}

void tst_TileDropDown::parameterReference()
{
    auto parameter = std::make_unique<Parameter>(nullptr, m_program.s.context);
    TileDropDownList *tile = addTile();
    QSignalSpy spy(tile, &TileDropDownList::parameterChanged);
    tile->setParameter(parameter.get());
    // Assigning the same parameter again must do nothing, so both counts below stay at 1.
    tile->setParameter(parameter.get());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_dashboard->history()->records().size(), 1);
    m_dashboard->history()->clear();
    // Destroying the parameter has to clear the tile's reference and signal once more, 1 + 1 = 2,
    // but it is not an edit to undo, so the emptied history stays empty.
    parameter.reset();
    QVERIFY(!tile->parameter());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_TileDropDown::referenceResolvingLater()
{
    Parameter parameter(nullptr, m_program.s.context);
    JsonContext writer(m_program.s.objectFactoryRegistry);
    TileDropDownList *tile = addTile({ { "color", "#111111" }, { "textColor", "Highlight" },
                                       { "radius", 4.25 } });
    tile->setParameter(&parameter);
    const QJsonObject json = writer.toJson(tile).toObject();
    QVERIFY(json.value("parameter").isDouble());

    JsonContext reader(m_dashboard->factoryRegistry());
    auto *copy = qobject_cast<TileDropDownList *>(
            reader.constructFromJson(QString(), json, m_dashboard->tiles()));
    QVERIFY(copy);
    // The reader has not met the id yet, so the reference stays null until registerObjectId()
    // supplies the object; the copy's JSON is not read again for that.
    QVERIFY(!copy->parameter());
    reader.registerObjectId(&parameter, json.value("parameter").toInt());
    QCOMPARE(copy->parameter(), &parameter);
    QCOMPARE(copy->color(), QStringLiteral("#111111"));
    QCOMPARE(copy->textColor(), QStringLiteral("Highlight"));
    QCOMPARE(copy->radius(), 4.25);
    delete copy;
    tile->setParameter(nullptr);
}

void tst_TileDropDown::undoOfDeleteRestoresTheTile()
{
    Parameter parameter(nullptr, m_program.s.context);
    TileDropDownList *tile = addTile({ { "color", "#abcdef" }, { "radius", 2.5 } });
    tile->setParameter(&parameter);
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    // One rewind undoes the delete alone. The earlier setParameter() call has to survive it, or
    // the restored tile would have no parameter.
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileDropDownList *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->parameter(), &parameter);
    QCOMPARE(back->color(), QStringLiteral("#abcdef"));
    QCOMPARE(back->radius(), 2.5);
    // The restored tile points at the local parameter, so the dashboard goes first; the reset in
    // cleanup() then finds nothing to do.
    m_dashboard.reset();
}

QTEST_MAIN(tst_TileDropDown)
#include "tst_tiledropdown.moc"
