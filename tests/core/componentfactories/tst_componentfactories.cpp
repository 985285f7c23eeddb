/*
 * Checks that a parameter can create a component of each of eight kinds on demand, and that the
 * two bounding ids of the enum create nothing. Each test builds a fresh Fixture and a Parameter on
 * its context, asks for components by id, then compares what the parameter returns, stores and
 * signals. Two of the tests are table-driven: the function ending in _data fills the rows, and its
 * partner runs once for each of them.
 */
#include "../paramtestsupport.h"

#include "zel/core/units/units.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using zel::Parameter;

namespace {

// A context as the program builds it, units included, without a QML engine.
struct Fixture
{
    // The context takes the addresses of the other members, so it is declared last: it is built
    // after them and destroyed before them.
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::PersistenceManager persistence;
    ztest::RecordingNet net;
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
};

} // namespace

// The component factories that the modules register before main: this test registers none of
// its own, so whatever a bare parameter can create came from the start-up registrations.
class tst_ComponentFactories : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, because a failOnWarning pattern lasts only until the end of the
    // current test function. A warning announced through ignoreMessage is consumed first and does
    // not fail the row.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everyKindHasItsFactory_data();
    void everyKindHasItsFactory();
    void oneParameterHoldsAllEight();
    void noFactoryForTheBounds_data();
    void noFactoryForTheBounds();
};

void tst_ComponentFactories::everyKindHasItsFactory_data()
{
    QTest::addColumn<Parameter::ComponentId>("kind");
    QTest::addColumn<QString>("className");
    QTest::newRow("CID_Unit") << Parameter::CID_Unit << "zel::UnitCompatComponent";
    QTest::newRow("CID_Gui") << Parameter::CID_Gui << "zel::ParamGuiData";
    QTest::newRow("CID_Binding") << Parameter::CID_Binding << "zel::Binding";
    QTest::newRow("CID_FilterChain") << Parameter::CID_FilterChain << "zel::FilterChain";
    QTest::newRow("CID_ControllerList") << Parameter::CID_ControllerList << "zel::ControllerList";
    QTest::newRow("CID_Timer") << Parameter::CID_Timer << "zel::TimerComponent";
    QTest::newRow("CID_History") << Parameter::CID_History << "zel::HistoryComponent";
    QTest::newRow("CID_Enum") << Parameter::CID_Enum << "zel::EnumComponent";
}

void tst_ComponentFactories::everyKindHasItsFactory()
{
    QFETCH(Parameter::ComponentId, kind);
    QFETCH(QString, className);
    Fixture f;
    Parameter parameter(&f.context);
    QSignalSpy created(&parameter, &Parameter::componentCreated);

    QObject *component = parameter.getOrCreateComponent(kind);
    QVERIFY(component);
    QCOMPARE(QString::fromLatin1(component->metaObject()->className()), className);
    QCOMPARE(component->parent(), &parameter);
    QCOMPARE(parameter.getComponent(kind), component);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(0).value<Parameter::ComponentId>(), kind);
    // The factory is asked once: the parameter keeps the component.
    QCOMPARE(parameter.getOrCreateComponent(kind), component);
    QCOMPARE(created.size(), 1);
}

void tst_ComponentFactories::oneParameterHoldsAllEight()
{
    Fixture f;
    Parameter parameter(&f.context);
    QSet<QObject *> components;
    // A kind added below ComponentKinds joins both loops by itself and breaks the comparisons with
    // 8, but the table of everyKindHasItsFactory needs its row by hand. The set drops duplicates,
    // so two kinds sharing one object would leave fewer than eight entries.
    for (int kind = Parameter::CID_Unit; kind < Parameter::ComponentKinds; ++kind) {
        QObject *component = parameter.createComponent(Parameter::ComponentId(kind));
        QVERIFY2(component, qPrintable(QString::number(kind)));
        components.insert(component);
    }
    QCOMPARE(components.size(), 8);
    QCOMPARE(parameter.componentCount(), 8);
    for (int kind = Parameter::CID_Unit; kind < Parameter::ComponentKinds; ++kind)
        QVERIFY(components.contains(parameter.getComponent(Parameter::ComponentId(kind))));
}

void tst_ComponentFactories::noFactoryForTheBounds_data()
{
    QTest::addColumn<Parameter::ComponentId>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("CID_Min")
        << Parameter::CID_Min
        << "zel::Parameter::getOrCreateComponent No factory for component CID_Min";
    QTest::newRow("CID_Max")
        << Parameter::CID_Max
        << "zel::Parameter::getOrCreateComponent No factory for component CID_Max";
}

void tst_ComponentFactories::noFactoryForTheBounds()
{
    QFETCH(Parameter::ComponentId, kind);
    QFETCH(QString, warning);
    Fixture f;
    Parameter parameter(&f.context);
    QSignalSpy count(&parameter, &Parameter::componentCountChanged);
    // Needed in both directions: without it the warning would fail the row through init(), and
    // with it the row also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(parameter.getOrCreateComponent(kind), nullptr);
    QCOMPARE(parameter.componentCount(), 0);
    QCOMPARE(count.size(), 0);
}

QTEST_GUILESS_MAIN(tst_ComponentFactories)
#include "tst_componentfactories.moc"
