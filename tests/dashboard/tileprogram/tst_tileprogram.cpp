/*
 * Checks a dashboard tile that refers to an automation program and turns the texts typed for its
 * arguments into a list of values. The started environment and one named parameter are shared by
 * the run; dashboard and program are made anew for each case. Texts come from the tile or, failing
 * that, from the defaults of the program's arguments, and are evaluated as script. Other cases
 * follow the reference through undo, removal of the program and a JSON round trip.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tileprogram.h"
#include "zel/automation/program.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/sparameter.h"
#include "zel/serialize/objectlistmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_program.start();
        m_parameter = new Parameter(nullptr, m_program.s.context);
        // Scripts reach the parameter under this name: the argument text T1 in
        // argumentKeepsTheParameter refers to it.
        m_parameter->setName(QStringLiteral("T1"));
        m_parameter->setValueInternal(QVariant(21.5), 1);
    }
    void cleanupTestCase()
    {
        m_dashboard.reset();
        // Created without a parent, so deleted by hand, and before the program whose context it
        // was built on stops.
        delete m_parameter;
        m_program.stop();
    }
    void init()
    {
        m_dashboard = m_program.dashboard();
        m_runner = m_program.s.processManager->newProgram();
        m_runner->setName(QStringLiteral("Dose"));
    }
    void cleanup()
    {
        m_dashboard.reset();
        // programReference removes the program itself; the QPointer is null then and there is
        // nothing left to remove.
        if (m_runner)
            m_program.s.processManager->removeProgram(m_runner);
    }

    void defaults();
    void argumentList_data();
    void argumentList();
    void argumentKeepsTheParameter();
    void programReference();
    void coloursAreNoEdits();
    void jsonRoundTrip();
    void undoOfDeleteRestoresTheTile();

private:
    TileProgram *addTile(const QJsonObject &keys = {})
    {
        auto *tile = qobject_cast<TileProgram *>(
                m_dashboard->createTile(dashtest::tileJson(QStringLiteral("TileProgram"), keys)));
        m_dashboard->history()->clear();
        return tile;
    }
    void addArgument(const QString &name, const QString &defaultValue)
    {
        auto *argument = new ProgramArgument(nullptr, nullptr);
        argument->setName(name);
        // The default is a script text, not a value: 2*3 comes out of makeArgumentList() as 6.
        argument->setDefaultValue(defaultValue);
        m_runner->arguments()->append(argument);
    }

    dashtest::Program m_program;
    Parameter *m_parameter = nullptr;
    QPointer<Program> m_runner;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileProgram::defaults()
{
    TileProgram *tile = addTile();
    QVERIFY(tile);
    QVERIFY(!tile->program());
    QCOMPARE(tile->titlebarColor(), QStringLiteral("Titlebar"));
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));
    QVERIFY(tile->arguments()->keys().isEmpty());
    QVERIFY(tile->hasTitlebar());
    QVERIFY(tile->makeArgumentList().isEmpty());
    JsonContext context(m_program.s.objectFactoryRegistry);
    QCOMPARE(context.jsonType(tile), QStringLiteral("TileProgram"));
}

void tst_TileProgram::argumentList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("error");

    // A typed text wins over the default: 2*3 gives 6 although the default is 5. An empty one
    // falls back to the default, and with both empty the value is an invalid variant.
    QTest::newRow("typed") << "2*3" << "5" << QVariant(6) << QString();
    QTest::newRow("default") << "" << "5" << QVariant(5) << QString();
    QTest::newRow("both empty") << "" << "" << QVariant() << QString();
    // A text that fails does not fall back to the default 5; the value is invalid and the error
    // goes to the debug output.
    QTest::newRow("syntax error") << "2*(" << "5" << QVariant() << "SyntaxError";
    QTest::newRow("throwing") << "(() => { throw new Error('no dose') })()" << "5" << QVariant()
                              << "no dose";
    // The quotes are part of the script; they make it a string literal and not the name of
    // something.
    QTest::newRow("text") << "'fast'" << "" << QVariant(QStringLiteral("fast")) << QString();
}

void tst_TileProgram::argumentList()
{
    QFETCH(QString, typed);
    QFETCH(QString, defaultValue);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);

    // Gets no typed text, so its default 1 must come out first in each row, even when b fails.
    addArgument(QStringLiteral("a"), QStringLiteral("1"));
    addArgument(QStringLiteral("b"), defaultValue);
    TileProgram *tile = addTile();
    tile->setProgram(m_runner);
    tile->arguments()->insert(QStringLiteral("b"), typed);
    // A text for no argument of the program is left out.
    tile->arguments()->insert(QStringLiteral("unknown"), QStringLiteral("99"));
    // ignoreMessage() also fails the case when no matching message comes. escape() keeps signs in
    // the error text from acting as a pattern.
    if (!error.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(error)));
    const QVariantList list = tile->makeArgumentList();
    // A failed or empty argument keeps its place, so the values still match the program's
    // arguments by position.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toInt(), 1);
    // Validity is compared by itself, because an invalid variant and an empty text both turn into
    // an empty string. The comparison as strings below lets 6 match whatever number type the
    // engine returns.
    QCOMPARE(list.at(1).isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(list.at(1).toString(), expected.toString());
}

void tst_TileProgram::argumentKeepsTheParameter()
{
    addArgument(QStringLiteral("a"), QStringLiteral("2*3"));
    addArgument(QStringLiteral("b"), QStringLiteral("T1"));
    TileProgram *tile = addTile();
    tile->setProgram(m_runner);
    const QVariantList list = tile->makeArgumentList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toInt(), 6);
    // The parameter itself, as the script engine hands a reference on, not its value.
    QVERIFY(list.at(1).canConvert<SParameter>());
    QCOMPARE(list.at(1).value<SParameter>().handle(), ParamHandle(m_parameter->handle()));
}

void tst_TileProgram::programReference()
{
    TileProgram *tile = addTile();
    QSignalSpy spy(tile, &TileProgram::programChanged);
    tile->setProgram(m_runner);
    tile->setProgram(m_runner);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_dashboard->history()->records().size(), 1);
    m_dashboard->history()->rewindCluster();
    QVERIFY(!tile->program());
    m_dashboard->history()->forwardCluster();
    QCOMPARE(tile->program(), m_runner.data());
    // A removed program leaves the tile without one, unrecorded.
    m_dashboard->history()->clear();
    m_program.s.processManager->removeProgram(m_runner);
    // Waits with the event loop running, as the program may be destroyed later than
    // removeProgram() returns.
    QTRY_VERIFY(!m_runner);
    QVERIFY(!tile->program());
    // One signal each for setting, undo, redo and removal; the repeated setProgram() gave none.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(m_dashboard->history()->records().size(), 0);
    QVERIFY(tile->makeArgumentList().isEmpty());
}

void tst_TileProgram::coloursAreNoEdits()
{
    TileProgram *tile = addTile();
    QSignalSpy spy(tile, &TileProgram::titlebarColorChanged);
    tile->setTitlebarColor(QStringLiteral("#123456"));
    tile->setTitlebarColor(QStringLiteral("#123456"));
    tile->setTitleTextColor(QStringLiteral("Button"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Button"));
    // Unlike the colours of TileParameters, these leave no undo step.
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_TileProgram::jsonRoundTrip()
{
    TileProgram *tile = addTile();
    tile->setProgram(m_runner);
    tile->setTitlebarColor(QStringLiteral("#102030"));
    tile->arguments()->insert(QStringLiteral("a"), QStringLiteral("T1 * 2"));
    // An entry with an invalid value stays out of the JSON, as the check for this key shows.
    tile->arguments()->insert(QStringLiteral("gone"), QVariant());
    // Written as a project entry is: the program by its name.
    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry, nullptr,
                        true);
    const QJsonObject json = context.toJson(tile).toObject();
    QCOMPARE(json.value("titlebarColor"), QJsonValue("#102030"));
    QCOMPARE(json.value("titleTextColor"), QJsonValue("Titlebar Text"));
    QCOMPARE(json.value("arguments").toObject().value("a"), QJsonValue("T1 * 2"));
    QVERIFY(!json.value("arguments").toObject().contains("gone"));
    QVERIFY(json.value("program").toString().startsWith("Dose@"));

    // The program is found by its written name, so it must still exist under that name when the
    // tile is read.
    TileProgram *copy = qobject_cast<TileProgram *>(m_dashboard->createTile(json));
    QVERIFY(copy);
    QCOMPARE(copy->program(), m_runner.data());
    QCOMPARE(copy->titlebarColor(), QStringLiteral("#102030"));
    QCOMPARE(copy->arguments()->value(QStringLiteral("a")), QVariant(QStringLiteral("T1 * 2")));

    // "arguments" other than an object adds nothing; entries already there stay.
    copy->fromJson(QJsonObject { { "arguments", QJsonArray { 1, 2 } } }, &context);
    QCOMPARE(copy->arguments()->value(QStringLiteral("a")), QVariant(QStringLiteral("T1 * 2")));
    // Reading merges into the map: b is added and a, which the object does not name, stays.
    copy->fromJson(QJsonObject { { "arguments", QJsonObject { { "b", "4" } } } }, &context);
    QCOMPARE(copy->arguments()->value(QStringLiteral("a")), QVariant(QStringLiteral("T1 * 2")));
    QCOMPARE(copy->arguments()->value(QStringLiteral("b")), QVariant(QStringLiteral("4")));
}

void tst_TileProgram::undoOfDeleteRestoresTheTile()
{
    TileProgram *tile = addTile({ { "titlebarColor", "#abcdef" }, { "titleTextColor", "Button" },
                                  { "x", 40 } });
    tile->setProgram(m_runner);
    tile->arguments()->insert(QStringLiteral("a"), QStringLiteral("7"));
    // Drops the records of the setup, so that the undo below can reach the deletion only.
    m_dashboard->history()->clear();
    tile->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    // Fetched anew from the list; program, colours, arguments and position must have come back
    // with it.
    auto *back = qobject_cast<TileProgram *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->program(), m_runner.data());
    QCOMPARE(back->titlebarColor(), QStringLiteral("#abcdef"));
    QCOMPARE(back->titleTextColor(), QStringLiteral("Button"));
    QCOMPARE(back->arguments()->value(QStringLiteral("a")), QVariant(QStringLiteral("7")));
    QCOMPARE(back->x(), 40);
}

QTEST_MAIN(tst_TileProgram)
#include "tst_tileprogram.moc"
