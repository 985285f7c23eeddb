/*
 * Checks how values and template texts become report objects, and what their render() returns as
 * html, JSON data, section and actions. A TemplateObject takes a text, a map of arguments and the
 * script engine; a placeholder is filled from the argument of its name or, failing that, from the
 * expression after its colon. ReportTemplate holds such a text as a QObject with an argument list,
 * change signals and a JSON form, and creates report objects from it. reportValueFromVariant does
 * the same for single values, wrapped objects and parameters. The tests share one script engine,
 * which initTestCase prepares first.
 */
#include "../../core/scripttestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/history/reportobjects.h"
#include "zel/history/reporttemplate.h"
#include "zel/history/sreportobject.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

using namespace zel;

namespace {

// Lets the tests state expected data as a short string. The result is stable because QJsonObject
// keeps its keys sorted.
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar, written inside an array and unwrapped.
    const QString text = QString::fromUtf8(
            QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact));
    // Drops the two brackets: 7 is written as [7], three characters long, and mid(1, 1) leaves 7.
    return text.mid(1, text.size() - 2);
}

} // namespace

// Report objects: template rendering with arguments, default expressions and nested objects,
// the report template's arguments, JSON form and registration, and the value conversion.
class tst_ReportObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void templateRendering_data();
    void templateRendering();
    void argumentPresentEvaluatesNoExpression();
    void throwingExpressionGivesItsErrorValue();
    void nestedObjectsKeepTheirActions();

    void templateArguments_data();
    void templateArguments();
    void templateSignalsOnlyOnChange();
    void templateJsonAndRegistry();

    void valueConversion();
    void parameterConversion();

private:
    // One engine serves all the tests, so a global set by one of them, such as $config or
    // evaluations, is still there for those that follow.
    stest::ScriptFixture m_scripts;
    QJSEngine *js() { return m_scripts.engine()->jsEngine(); }
};

// Qt Test calls this once before the other tests. The "config and time" row reads both properties
// of $config, so it fails without this step.
void tst_ReportObjects::initTestCase()
{
    registerScriptExtensions();
    QJSValue config = js()->newObject();
    config.setProperty(QStringLiteral("systemId"), QStringLiteral("RIG-7"));
    config.setProperty(QStringLiteral("user"), QStringLiteral("ada"));
    js()->globalObject().setProperty(QStringLiteral("$config"), config);
}

void tst_ReportObjects::templateRendering_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("section");

    // Escaping applies to the html only; the data keeps the text as it was given.
    QTest::newRow("escaped argument") << "<p>${A}</p>" << QVariantMap { { "A", "x<y" } }
                                      << "<p>x&lt;y</p>" << R"({"A":"x<y"})" << "";
    // The data key is the whole inner text, A:1+1, and not just the name A. The result stays a
    // number there.
    QTest::newRow("default expression") << "${A:1+1}" << QVariantMap() << "2" << R"({"A:1+1":2})"
                                        << "";
    // The part before the colon finds the argument, which wins over the expression, but the data
    // key is still the full inner text.
    QTest::newRow("argument over expression") << "${A:1+1}" << QVariantMap { { "A", "z" } }
                                              << "z" << R"({"A:1+1":"z"})" << "";
    // These two placeholders stay in the html and add nothing to the data.
    QTest::newRow("page numbers kept") << "${PAGE_NUMBER}/${PAGE_COUNT}" << QVariantMap()
                                       << "${PAGE_NUMBER}/${PAGE_COUNT}" << "{}" << "";
    // An argument of this name does two things: it fills the placeholder like any other and it
    // also becomes the fragment's section.
    QTest::newRow("section name") << "<b>${structured_section_name}</b>"
                                  << QVariantMap { { "structured_section_name", "run1" } }
                                  << "<b>run1</b>" << R"({"structured_section_name":"run1"})"
                                  << "run1";
    // Instant 0 is midnight UTC, which reads 01:00 at the expected offset of +01:00. In the data T
    // comes before U, although the text has them the other way round, because the keys are sorted.
    QTest::newRow("config and time")
            << "${S:$config.systemId}/${U:$config.user}/${T:Time.format(0)}"
                                     << QVariantMap() << "RIG-7/ada/1970-01-01T01:00:00+01:00"
                                     << R"j({"S:$config.systemId":"RIG-7","T:Time.format(0)":)j"
                                        R"j("1970-01-01T01:00:00+01:00","U:$config.user":"ada"})j"
                                     << "";
    // The name ends at the first colon. The expression runs from there to the balancing brace, so
    // it may hold colons and braces of its own.
    QTest::newRow("nested braces in expression")
            << "${O:({a: {b: 3}}).a.b}" << QVariantMap() << "3" << R"j({"O:({a: {b: 3}}).a.b":3})j"
            << "";
    // A result of undefined counts as no value: the placeholder stays and the data gets no entry.
    QTest::newRow("undefined keeps placeholder") << "${Q:undefined}" << QVariantMap()
                                                 << "${Q:undefined}" << "{}" << "";
    // Both places are filled, but they share one key and so give a single data entry.
    QTest::newRow("same inner text twice") << "${A}-${A}" << QVariantMap { { "A", 1.5 } }
                                           << "1.5-1.5" << R"({"A":1.5})" << "";
    // JSON has no NaN, so the data holds null while the html shows the text of the number.
    QTest::newRow("NaN is null in data") << "${N:NaN}" << QVariantMap() << "nan"
                                         << R"({"N:NaN":null})" << "";
    QTest::newRow("unterminated") << "a ${A b" << QVariantMap { { "A", 1 } } << "a ${A b" << "{}"
                                  << "";
    // A map has no text form, so nothing appears between the brackets, while the data takes it
    // over as a nested object.
    QTest::newRow("map value") << "[${M}]" << QVariantMap { { "M", QVariantMap { { "k", 2 } } } }
                               << "[]" << R"({"M":{"k":2}})" << "";
}

void tst_ReportObjects::templateRendering()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, html);
    QFETCH(QString, json);
    QFETCH(QString, section);
    auto object = std::make_shared<TemplateObject>(text, arguments, *js());
    const ReportFragment fragment = object->render();
    QCOMPARE(fragment.html, html);
    QVERIFY(fragment.data.isObject());
    QCOMPARE(compact(fragment.data), json);
    QCOMPARE(fragment.section, section);
    // None of the rows passes in a nested report object, so there is nothing that could bring an
    // action along.
    QVERIFY(fragment.actions.isEmpty());
    // A snapshot: every render gives the same.
    QCOMPARE(object->render().html, html);
}

// The expression has a side effect, so the global counter shows whether it ran. With an argument
// for A the counter stays at 0; without one, a single evaluation raises it to 1, which is also the
// rendered text.
void tst_ReportObjects::argumentPresentEvaluatesNoExpression()
{
    js()->evaluate(QStringLiteral("var evaluations = 0;"));
    TemplateObject object(QStringLiteral("${A:++evaluations}"), { { "A", "given" } }, *js());
    QCOMPARE(object.render().html, QStringLiteral("given"));
    QCOMPARE(js()->evaluate(QStringLiteral("evaluations")).toInt(), 0);
    TemplateObject evaluated(QStringLiteral("${A:++evaluations}"), {}, *js());
    QCOMPARE(evaluated.render().html, QStringLiteral("1"));
}

// The first expression fails when it runs, because the name is unknown, and the second does not
// even parse. Neither may stop the rendering, which the text behind them shows.
void tst_ReportObjects::throwingExpressionGivesItsErrorValue()
{
    TemplateObject object(QStringLiteral("<p>${E:noSuchName.x}</p><p>${F:1+}</p>ok"), {}, *js());
    const ReportFragment fragment = object.render();
    // The error objects are used like any result: objects without a text form, whose data
    // are their (empty) enumerable properties. Nothing is left pending in the engine.
    QCOMPARE(fragment.html, QStringLiteral("<p></p><p></p>ok"));
    QCOMPARE(compact(fragment.data), QStringLiteral(R"({"E:noSuchName.x":{},"F:1+":{}})"));
    QVERIFY(!js()->hasError());
}

// The nested object's html is itself a placeholder, ${_img}, with an action to fill it. Rendering
// the outer template must put that html in unescaped and unexpanded, and must take the action over
// into the outer fragment. The replacement then happens in a second step, on the document.
void tst_ReportObjects::nestedObjectsKeepTheirActions()
{
    auto image = std::make_shared<SimpleReportObject>();
    image->fragment.html = QStringLiteral("${_img}");
    image->fragment.data = 7;
    image->fragment.actions.insert(QStringLiteral("_img"), [](const QString &, QTextCursor &c) {
        c.insertText(QStringLiteral("IMAGE"));
    });
    TemplateObject object(QStringLiteral("<p>before ${PIC} after</p>"),
                          { { "PIC", QVariant::fromValue(SReportObject(image)) } }, *js());
    const ReportFragment fragment = object.render();
    QCOMPARE(fragment.html, QStringLiteral("<p>before ${_img} after</p>"));
    // The nested object's own data goes under the outer placeholder's name.
    QCOMPARE(compact(fragment.data), QStringLiteral(R"({"PIC":7})"));
    QTextDocument document;
    QTextCursor(&document).insertHtml(fragment.html);
    // Works only with the action carried over from the nested fragment; without it, ${_img} would
    // stay in the document.
    fragment.applyTextReplacement(document);
    QCOMPARE(document.toPlainText(), QStringLiteral("before IMAGE after"));

    // An SReportObject that holds nothing leaves the placeholder.
    TemplateObject empty(QStringLiteral("${PIC}"),
                         { { "PIC", QVariant::fromValue(SReportObject()) } }, *js());
    QCOMPARE(empty.render().html, QStringLiteral("${PIC}"));
}

void tst_ReportObjects::templateArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("empty") << QString() << QStringList();
    // A name is listed once, at its first appearance, and without its expression.
    QTest::newRow("duplicates") << "${A} ${B:x} ${A}" << QStringList { "A", "B" };
    // Listed like other names, although rendering leaves these two in place.
    QTest::newRow("page numbers") << "${PAGE_NUMBER}/${PAGE_COUNT}"
                                  << QStringList { "PAGE_NUMBER", "PAGE_COUNT" };
    // The name ends at the colon, so the braces in the expression do not touch it, and ${B} is
    // still found behind them.
    QTest::newRow("first brace closes") << "${A:{x}} ${B}" << QStringList { "A", "B" };
    // Both placeholders have an empty name, which counts as a name and is listed once.
    QTest::newRow("empty name") << "${:1} ${}" << QStringList { "" };
    QTest::newRow("unterminated") << "${A} ${B" << QStringList { "A" };
}

void tst_ReportObjects::templateArguments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(ReportTemplate::argumentsOf(text), arguments);
}

void tst_ReportObjects::templateSignalsOnlyOnChange()
{
    ReportTemplate report(nullptr, nullptr);
    // Both signals write into one list, which shows their order relative to each other; two
    // separate spies would only give the counts.
    QStringList order;
    connect(&report, &ReportTemplate::argumentsChanged, this, [&] { order << "arguments"; });
    connect(&report, &ReportTemplate::templateExprChanged, this, [&] { order << "text"; });

    report.setTemplateExpr(QStringLiteral("${A} ${B:x} ${A}"));
    QCOMPARE(order, (QStringList { "arguments", "text" }));
    QCOMPARE(report.arguments(), (QStringList { "A", "B" }));
    // Setting the same text again is no change, so neither signal is sent and the list keeps its
    // two entries.
    report.setTemplateExpr(QStringLiteral("${A} ${B:x} ${A}"));
    QCOMPARE(order.size(), 2);
    // New text, same names: only the text signal.
    report.setTemplateExpr(QStringLiteral("<p>${A} ${B}</p>"));
    QCOMPARE(order, (QStringList { "arguments", "text", "text" }));
    // The same names in another order count as changed arguments, so both signals are sent again.
    report.setTemplateExpr(QStringLiteral("${B} ${A}"));
    QCOMPARE(order, (QStringList { "arguments", "text", "text", "arguments", "text" }));
    QCOMPARE(report.arguments(), (QStringList { "B", "A" }));

    // Arguments are matched by name and not by position: the text is now ${B} ${A}, so the result
    // is "b a".
    const std::shared_ptr<ReportObject> object
            = report.createReportObject({ { "A", "a" }, { "B", "b" } }, *js());
    QVERIFY(object);
    QCOMPARE(object->render().html, QStringLiteral("b a"));
}

void tst_ReportObjects::templateJsonAndRegistry()
{
    NameRegistry names;
    ObjectFactoryRegistry factories;
    ReportTemplate::registerFactory(factories, &names);
    ObjectFactory *factory = factories.findFactory(&ReportTemplate::staticMetaObject);
    QVERIFY(factory);
    // The unique_ptr owns the new object. Locals are destroyed in reverse order, so it goes before
    // the two registries above, and the names registry that the factory was given a pointer to
    // outlives it.
    std::unique_ptr<QObject> made(factory->create(&ReportTemplate::staticMetaObject, nullptr));
    auto *report = qobject_cast<ReportTemplate *>(made.get());
    QVERIFY(report);

    QSignalSpy textChanged(report, &ReportTemplate::templateExprChanged);
    report->fromJson(QJsonObject { { "objectName", "Summary" }, { "templateExpr", "<p>${R}</p>" } },
                     nullptr);
    QCOMPARE(report->objectName(), QStringLiteral("Summary"));
    QCOMPARE(report->arguments(), QStringList { "R" });
    QCOMPARE(textChanged.size(), 1);
    // Reading the name from JSON also enters the object in the registry, under its class name with
    // the namespace.
    QCOMPARE(names.lookup(QStringLiteral("zel::ReportTemplate"), QStringLiteral("Summary")),
             report);
    QCOMPARE(report->toJson(nullptr),
             QJsonValue(QJsonObject { { "objectName", "Summary" },
                                      { "templateExpr", "<p>${R}</p>" } }));

    // Without "templateExpr" the text stays; without "objectName" the name goes.
    report->fromJson(QJsonObject { { "objectName", "Renamed" } }, nullptr);
    QCOMPARE(report->templateExpr(), QStringLiteral("<p>${R}</p>"));
    QCOMPARE(textChanged.size(), 1);
    QCOMPARE(names.lookup(QStringLiteral("zel::ReportTemplate"), QStringLiteral("Renamed")),
             report);
    report->fromJson(QJsonObject {}, nullptr);
    QCOMPARE(report->objectName(), QString());
    // The cast goes through Qt's meta-object system, so it fails unless the class makes Reportable
    // known there.
    QVERIFY(qobject_cast<Reportable *>(report));
}

// Takes the conversion through plain values, report objects, wrapped QObjects and script values.
// The result can be null, so a caller has to check it before calling render().
void tst_ReportObjects::valueConversion()
{
    // A plain number: its text and its JSON number.
    std::shared_ptr<ReportObject> number = reportValueFromVariant(3.5, *js());
    QVERIFY(number);
    QCOMPARE(number->render().html, QStringLiteral("3.5"));
    QCOMPARE(number->render().data, QJsonValue(3.5));
    QVERIFY(number->render().section.isEmpty());

    // Text is escaped; lists become arrays.
    QCOMPARE(reportValueFromVariant(QStringLiteral("a&<b>"), *js())->render().html,
             QStringLiteral("a&amp;&lt;b&gt;"));
    QCOMPARE(reportValueFromVariant(QVariantList { 1, "x" }, *js())->render().data,
             QJsonValue(QJsonArray { 1, "x" }));

    // A report object passes through, an empty one gives null.
    auto simple = std::make_shared<SimpleReportObject>();
    // The very same object must come back, not a new one wrapped around it.
    QCOMPARE(reportValueFromVariant(QVariant::fromValue(SReportObject(simple)), *js()), simple);
    QVERIFY(!reportValueFromVariant(QVariant::fromValue(SReportObject()), *js()));

    // Wrapped objects: reportable ones make their own object, others nothing.
    QObject plain;
    // The first proxy wraps an object that is not reportable, the second wraps nothing; both give
    // null and not an empty report object.
    QVERIFY(!reportValueFromVariant(QVariant::fromValue(SProxy(&plain)), *js()));
    QVERIFY(!reportValueFromVariant(QVariant::fromValue(SProxy()), *js()));
    ReportTemplate report(nullptr, nullptr);
    report.setTemplateExpr(QStringLiteral("${X:40+2}"));
    // The template makes its object from its own text. No argument is given for X, so the
    // expression 40+2 is evaluated and the html is 42.
    const std::shared_ptr<ReportObject> made
            = reportValueFromVariant(QVariant::fromValue(SProxy(&report)), *js());
    QVERIFY(made);
    QCOMPARE(made->render().html, QStringLiteral("42"));

    // Values that arrive as script values.
    QCOMPARE(reportValueFromVariant(QVariant::fromValue(js()->evaluate("({a: [1, 2]})")), *js())
                     ->render()
                     .data,
             QJsonValue(QJsonObject { { "a", QJsonArray { 1, 2 } } }));

    // An empty SReportObject reads empty.
    QCOMPARE(SReportObject().html(), QString());
    QVERIFY(SReportObject().json().isNull());
}

// A parameter reports more than its bare value: the html shows the display text with the unit, and
// the data is an object with separate entries.
void tst_ReportObjects::parameterConversion()
{
    auto withUnit = m_scripts.parameter(QStringLiteral("Pressure"), 2.5);
    withUnit->guiData()->setUnit(QStringLiteral("mbar"));
    auto plain = m_scripts.parameter(QStringLiteral("Count"), 4);

    const QVariant pressure = m_scripts.engine()->evalValueOrRef(QStringLiteral("Pressure"));
    // Evaluating a bare parameter name must give the parameter itself. The number 2.5 alone would
    // carry neither unit nor display text into the report.
    QCOMPARE(pressure.metaType(), QMetaType::fromType<SParameter>());
    const ReportFragment p = reportValueFromVariant(pressure, *js())->render();
    const SParameter sp = pressure.value<SParameter>();
    QCOMPARE(p.html, sp.displayWithUnit().toHtmlEscaped());
    QVERIFY(p.html.contains(QStringLiteral("mbar")));
    const QJsonObject pj = p.data.toObject();
    // keys() returns the names sorted, so the comparison does not depend on the order in which
    // they were inserted.
    QCOMPARE(pj.keys(), (QStringList { "display", "displayUnit", "unit", "value" }));
    QCOMPARE(pj.value("value"), QJsonValue(2.5));
    QCOMPARE(pj.value("unit"), QJsonValue("mbar"));
    QCOMPARE(pj.value("display"), QJsonValue(sp.display()));

    const QVariant count = m_scripts.engine()->evalValueOrRef(QStringLiteral("Count"));
    const QJsonObject cj = reportValueFromVariant(count, *js())->render().data.toObject();
    // Without a unit, both unit entries are left out and not written as empty strings.
    QCOMPARE(cj.keys(), (QStringList { "display", "value" }));
    QCOMPARE(cj.value("value"), QJsonValue(4));
}

// Supplies main() with an application object. The test class is declared in a .cpp file, so its
// generated moc code has to be included below.
QTEST_MAIN(tst_ReportObjects)
#include "tst_reportobjects.moc"
