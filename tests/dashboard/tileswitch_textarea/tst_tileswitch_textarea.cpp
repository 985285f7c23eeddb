/*
 * Runs the same checks on two tile types, a switch and a text area, that each refer to one
 * parameter and hold a few settings. Data tables name the type and often the property, and the
 * shared test bodies go through the meta-object, so they need no knowledge of the class. Each case
 * starts with a fresh dashboard and an empty history, and the number of records tells edits from
 * reading and from the loss of a parameter. One case goes deeper into the text area, whose
 * parameter is resolved after the tile has been read.
 */
#include "../tilefixture.h"

#include "app/dashboard/tileswitch.h"
#include "app/dashboard/tiletextarea.h"
#include "zel/core/param/parameter.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

// Both tiles follow the same pattern; the cases are tables over the type name and a property,
// read and written through the meta-object as the property editor and the views do.
class tst_TileSwitchTextArea : public QObject
{
    Q_OBJECT

private slots:
    // m_program is constructed with the test object and serves the whole run; the dashboard is new
    // for every data row.
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults_data();
    void defaults();
    void parameterReference_data();
    void parameterReference();
    void recordedSettings_data();
    void recordedSettings();
    void textAreaReadsReferenceLater();
    void wrongJsonTypesKeepValues_data();
    void wrongJsonTypesKeepValues();
    void undoOfDeleteRestoresTheTile_data();
    void undoOfDeleteRestoresTheTile();

private:
    // Returns the base type, since the tables choose the class by name; callers reach the settings
    // through properties or a cast.
    Tile *addTile(const QString &type, const QJsonObject &keys = {})
    {
        Tile *tile = m_dashboard->createTile(tiletest::tileJson(type, keys));
        m_dashboard->history()->clear();
        return tile;
    }
    // QCOMPARE wants the same type on both sides, so the size becomes an int like the literals.
    int records() const { return int(m_dashboard->history()->records().size()); }

    tiletest::Fixture m_program;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileSwitchTextArea::defaults_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("values");

    QTest::newRow("switch") << QStringLiteral("TileSwitch")
                            << QVariantMap { { "showName", true }, { "showDescription", true } };
    QTest::newRow("text area") << QStringLiteral("TileTextArea")
                               << QVariantMap { { "borderColor", "#000000" },
                                                { "border", true },
                                                { "singleLine", true },
                                                { "enabled", true } };
}

void tst_TileSwitchTextArea::defaults()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, values);

    Tile *tile = addTile(type);
    QVERIFY(tile);
    QCOMPARE(tile->metaObject()->className(), type.toLatin1());
    QVERIFY(!tile->property("parameter").value<Parameter *>());
    QVERIFY(!tile->hasTitlebar());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(tile->property(it.key().toLatin1()), it.value());
    JsonContext context(&m_program.factories);
    QCOMPARE(context.jsonType(tile), type);
    const QJsonObject json = context.toJson(tile).toObject();
    // isNull() is false for a missing key, so the tile must write the key even without a
    // parameter.
    QVERIFY(json.value("parameter").isNull());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(json.value(it.key()).toVariant(), it.value());
}

void tst_TileSwitchTextArea::parameterReference_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("switch") << QStringLiteral("TileSwitch");
    QTest::newRow("text area") << QStringLiteral("TileTextArea");
}

void tst_TileSwitchTextArea::parameterReference()
{
    QFETCH(QString, type);

    Parameter first(nullptr, &m_program.context);
    // On the heap, unlike first, so that the test can end its life midway.
    auto second = std::make_unique<Parameter>(nullptr, &m_program.context);
    Tile *tile = addTile(type);
    // The signal is found by name at run time, as the case knows the tile only as a Tile.
    QSignalSpy spy(tile, SIGNAL(parameterChanged()));
    QVERIFY(tile->setProperty("parameter", QVariant::fromValue(&first)));
    QVERIFY(tile->setProperty("parameter", QVariant::fromValue(&first)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(records(), 1);
    QVERIFY(tile->setProperty("parameter", QVariant::fromValue(second.get())));
    QCOMPARE(records(), 2);

    // Undo and redo move between the two parameters, so both must still exist here.
    m_dashboard->history()->rewind();
    QCOMPARE(tile->property("parameter").value<Parameter *>(), &first);
    m_dashboard->history()->forward();
    QCOMPARE(tile->property("parameter").value<Parameter *>(), second.get());

    // The destroyed parameter is forgotten without an undo step.
    m_dashboard->history()->clear();
    spy.clear();
    second.reset();
    QVERIFY(!tile->property("parameter").value<Parameter *>());
    // The tile lets go by itself and signals once; a record would lead undo back to a destroyed
    // object.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(records(), 0);

    // The old parameter is no longer watched: its end changes nothing.
    QVERIFY(tile->setProperty("parameter", QVariant::fromValue(&first)));
    auto third = std::make_unique<Parameter>(nullptr, &m_program.context);
    QVERIFY(tile->setProperty("parameter", QVariant::fromValue(third.get())));
    spy.clear();
    // This switch back to first gives the one signal counted below; the end of third must add
    // none.
    tile->setProperty("parameter", QVariant::fromValue(&first));
    third.reset();
    QCOMPARE(tile->property("parameter").value<Parameter *>(), &first);
    QCOMPARE(spy.count(), 1);
    // first is a local and ends with this function, while the tile lives until cleanup(), so the
    // reference is cleared beforehand.
    tile->setProperty("parameter", QVariant::fromValue<Parameter *>(nullptr));
}

void tst_TileSwitchTextArea::recordedSettings_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    // Each value in the table differs from the one in defaults_data(), otherwise setting it would
    // change nothing.
    QTest::newRow("switch showName") << QStringLiteral("TileSwitch")
                                     << QStringLiteral("showName") << QVariant(false);
    QTest::newRow("switch showDescription") << QStringLiteral("TileSwitch")
                                            << QStringLiteral("showDescription") << QVariant(false);
    QTest::newRow("text area borderColor") << QStringLiteral("TileTextArea")
                                           << QStringLiteral("borderColor")
                                           << QVariant(QStringLiteral("Highlight"));
    QTest::newRow("text area border") << QStringLiteral("TileTextArea")
                                      << QStringLiteral("border") << QVariant(false);
    QTest::newRow("text area singleLine") << QStringLiteral("TileTextArea")
                                          << QStringLiteral("singleLine") << QVariant(false);
    QTest::newRow("text area enabled") << QStringLiteral("TileTextArea")
                                       << QStringLiteral("enabled") << QVariant(false);
}

void tst_TileSwitchTextArea::recordedSettings()
{
    QFETCH(QString, type);
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    Tile *tile = addTile(type);
    const QByteArray name = property.toLatin1();
    const QVariant before = tile->property(name);
    const QMetaProperty meta =
            tile->metaObject()->property(tile->metaObject()->indexOfProperty(name));
    QSignalSpy spy(tile, meta.notifySignal());
    QVERIFY(tile->setProperty(name, value));
    // The repeat must pass without a second signal or record.
    QVERIFY(tile->setProperty(name, value));
    QCOMPARE(tile->property(name), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(records(), 1);
    m_dashboard->history()->rewind();
    QCOMPARE(tile->property(name), before);
    // Undo notifies as well: one signal for the edit and one for its reversal.
    QCOMPARE(spy.count(), 2);
}

void tst_TileSwitchTextArea::textAreaReadsReferenceLater()
{
    // The tile comes first in the document, the parameter it names later.
    Parameter parameter(nullptr, &m_program.context);
    TileTextArea *tile = qobject_cast<TileTextArea *>(addTile(
            QStringLiteral("TileTextArea"),
            { { "border", false }, { "borderColor", "#123456" }, { "enabled", false } }));
    QVERIFY(tile);
    // Has to outlive the open reference: id 7 is unknown when the tile is read and gets its object
    // from registerObjectId() on this same context.
    JsonContext reader(m_dashboard->factoryRegistry());
    tile->fromJson(QJsonObject { { "parameter", 7 }, { "singleLine", false } }, &reader);
    QVERIFY(!tile->parameter());
    QVERIFY(!tile->singleLine());
    // border, borderColor and enabled are not in this JSON, so they keep what addTile() gave them.
    QVERIFY(!tile->border());
    QCOMPARE(tile->borderColor(), QStringLiteral("#123456"));
    QVERIFY(!tile->enabled());
    reader.registerObjectId(&parameter, 7);
    QCOMPARE(tile->parameter(), &parameter);

    // A reference to an object of another kind sets no parameter.
    QObject other;
    tile->fromJson(QJsonObject { { "parameter", 8 } }, &reader);
    reader.registerObjectId(&other, 8);
    // The tile held the parameter of id 7 before; reading the new reference has dropped it, and
    // the wrong type puts nothing in its place.
    QVERIFY(!tile->parameter());

    // Written and read back through a whole round.
    tile->setParameter(&parameter);
    JsonContext writer(&m_program.factories);
    const QJsonObject json = writer.toJson(tile).toObject();
    // A reference is written as a number, the id the writer gave the parameter.
    QVERIFY(json.value("parameter").isDouble());
    QCOMPARE(json.value("singleLine"), QJsonValue(false));
    JsonContext again(m_dashboard->factoryRegistry());
    auto *copy = qobject_cast<TileTextArea *>(
            again.constructFromJson(QString(), json, m_dashboard->tiles()));
    QVERIFY(copy);
    // The new context does not know the writer's ids, so the parameter is entered under the number
    // found in the JSON, which need not be 7.
    again.registerObjectId(&parameter, json.value("parameter").toInt());
    QCOMPARE(copy->parameter(), &parameter);
    QCOMPARE(copy->borderColor(), QStringLiteral("#123456"));
    QVERIFY(!copy->border());
    QVERIFY(!copy->singleLine());
    QVERIFY(!copy->enabled());
    // Both tiles refer to a local parameter, so the copy is deleted and the original lets go
    // before the function ends.
    delete copy;
    tile->setParameter(nullptr);
}

void tst_TileSwitchTextArea::wrongJsonTypesKeepValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<QJsonObject>("json");

    // Different from the defaults, so a reader that fell back to a default on bad input would be
    // caught.
    const QJsonObject switchKeys { { "showName", false }, { "showDescription", false } };
    const QJsonObject areaKeys { { "borderColor", "Highlight" },
                                 { "border", false },
                                 { "singleLine", false },
                                 { "enabled", false } };
    QTest::newRow("switch, absent") << QStringLiteral("TileSwitch") << switchKeys << QJsonObject();
    // No conversion is made: the text "true" and the number 1 are not bools, and an array is no
    // reference.
    QTest::newRow("switch, texts and numbers")
            << QStringLiteral("TileSwitch") << switchKeys
            << QJsonObject { { "showName", "true" }, { "showDescription", 1 },
                             { "parameter", QJsonArray { 1 } } };
    QTest::newRow("text area, absent")
            << QStringLiteral("TileTextArea") << areaKeys << QJsonObject();
    // null does not count as false for enabled, nor true as an id for parameter.
    QTest::newRow("text area, wrong types")
            << QStringLiteral("TileTextArea") << areaKeys
            << QJsonObject { { "borderColor", 5 }, { "border", "yes" }, { "singleLine", 1 },
                             { "enabled", QJsonValue::Null }, { "parameter", true } };
}

void tst_TileSwitchTextArea::wrongJsonTypesKeepValues()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, keys);
    QFETCH(QJsonObject, json);

    Tile *tile = addTile(type, keys);
    JsonContext reader(m_dashboard->factoryRegistry());
    tile->fromJson(json, &reader);
    // Compares with the settings given at creation, not with the JSON read last.
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        QCOMPARE(tile->property(it.key().toLatin1()), it.value().toVariant());
    QVERIFY(!tile->property("parameter").value<Parameter *>());
    // Reading is no edit, so it leaves the history empty.
    QCOMPARE(records(), 0);
}

void tst_TileSwitchTextArea::undoOfDeleteRestoresTheTile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("keys");

    QTest::newRow("switch") << QStringLiteral("TileSwitch")
                            << QJsonObject { { "showName", false }, { "showDescription", false } };
    QTest::newRow("text area") << QStringLiteral("TileTextArea")
                               << QJsonObject { { "borderColor", "#abcdef" },
                                                { "border", false },
                                                { "singleLine", false },
                                                { "enabled", false } };
}

void tst_TileSwitchTextArea::undoOfDeleteRestoresTheTile()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, keys);

    Parameter parameter(nullptr, &m_program.context);
    Tile *tile = addTile(type, keys);
    // Set after addTile() emptied the history, so any record of it lies ahead of the deletion.
    // rewindCluster() must undo the deletion alone, or the restored tile would have no parameter.
    tile->setProperty("parameter", QVariant::fromValue(&parameter));
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    Tile *back = qobject_cast<Tile *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->metaObject()->className(), type.toLatin1());
    QCOMPARE(back->property("parameter").value<Parameter *>(), &parameter);
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        QCOMPARE(back->property(it.key().toLatin1()), it.value().toVariant());
    // The restored tile refers to the local parameter, which ends before cleanup() runs, so the
    // dashboard has to go here. The reset in cleanup() then finds nothing to do.
    m_dashboard.reset();
}

QTEST_MAIN(tst_TileSwitchTextArea)
#include "tst_tileswitch_textarea.moc"
