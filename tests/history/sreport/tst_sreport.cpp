/*
 * Checks the "Report" script global from both sides: when an engine gets it and how long it lives,
 * and what its methods build. Scripts get back SReportObject values, which the tests convert to
 * C++ to compare the HTML with the data kept beside it. An engine receives the global at its
 * creation, so a Report has to exist before newEngine() is called.
 */
#include "../../core/scripttestsupport.h"

#include "zel/history/report.h"
#include "zel/history/reportobjects.h"
#include "zel/history/sreport.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QtTest>

using namespace zel;

// The "Report" script global: installed into every engine made while the report lives, and its
// nine methods as scripts call them.
class tst_SReport : public QObject
{
    Q_OBJECT

private slots:
    void installedOnlyWhileTheReportLives();
    void methods_data();
    void methods();
    void wrapKeepsDataSectionAndActions();
    void notReportableGivesEmpty();

private:
    // Shared by all test functions, but each of them makes its own engines, so globals set in one
    // test do not show up in another.
    stest::BareScripts m_scripts;
};

// Makes engines before, during and after the life of a Report and looks for the global in each.
void tst_SReport::installedOnlyWhileTheReportLives()
{
    const std::unique_ptr<ScriptEngine> before = m_scripts.newEngine();
    auto report = std::make_unique<Report>();
    std::unique_ptr<ScriptEngine> during = m_scripts.newEngine();
    // The report exists by now, yet the older engine still lacks the global: engines that are
    // already there are not updated.
    QVERIFY(stest::eval(*before, "typeof Report").toString() == QStringLiteral("undefined"));
    const QJSValue global = during->jsEngine()->globalObject().property(QStringLiteral("Report"));
    auto *object = qobject_cast<SReport *>(global.toQObject());
    QVERIFY(object);
    QCOMPARE(object->parent(), during.get());
    QCOMPARE(object->report(), report.get());

    report.reset();
    // The script object outlives the report and then returns null, so its users must check
    // report() before they use it.
    QVERIFY(!object->report());
    const std::unique_ptr<ScriptEngine> after = m_scripts.newEngine();
    QCOMPARE(stest::eval(*after, "typeof Report").toString(), QStringLiteral("undefined"));

    // It dies with its engine.
    QPointer<SReport> guard(object);
    during.reset();
    QVERIFY(!guard);
}

// Each row gives a call, the HTML it must produce and the data it must carry. A default
// QJsonValue() is JSON null and stands for a result without data.
void tst_SReport::methods_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QJsonValue>("json");

    // Escaping applies to the HTML only; the data keeps the raw text 'a<b'.
    QTest::newRow("span escapes the value") << "Report.span('a<b')"
                                            << R"(<span class="" style="">a&lt;b</span>)"
                                            << QJsonValue("a<b");
    QTest::newRow("span with style") << "Report.span(2, 'color: red')"
                                     << R"(<span class="" style="color: red">2</span>)"
                                     << QJsonValue(2);
    QTest::newRow("div with style") << "Report.div('x', 'color: red')"
                                    << R"(<div class="" style="color: red">x</div>)"
                                    << QJsonValue("x");
    QTest::newRow("div") << "Report.div(1.5)" << R"(<div class="" style="">1.5</div>)"
                         << QJsonValue(1.5);
    QTest::newRow("html unescaped") << "Report.html('<b>x</b>')" << "<b>x</b>" << QJsonValue();
    // The counterpart of html(): data with an empty HTML text.
    QTest::newRow("json") << "Report.json(5)" << "" << QJsonValue(5);
    QTest::newRow("json object") << "Report.json({a: 'b'})" << ""
                                 << QJsonValue(QJsonObject { { "a", "b" } });
    QTest::newRow("custom") << "Report.custom('<i>x</i>', [1])" << "<i>x</i>"
                            << QJsonValue(QJsonArray { 1 });
    // Wrapping puts the tag around existing HTML without escaping it again, and the data 5 passes
    // through.
    QTest::newRow("wrap custom")
            << "Report.wrap(Report.custom('<i>x</i>', 5), 'p', 'c', 's')"
            << R"(<p class="c" style="s"><i>x</i></p>)" << QJsonValue(5);
    // The inner span has already turned & into &amp;; a second escape by the div would show
    // &amp;amp;.
    QTest::newRow("wrap of a wrap") << "Report.div(Report.span('&'))"
                                    << R"(<div class="" style="">)"
                                       R"(<span class="" style="">&amp;</span></div>)"
                                    << QJsonValue("&");
    // Class and style land inside quoted attributes, so a quote in them has to become &quot; or it
    // would end the attribute early.
    QTest::newRow("attribute quotes") << R"(Report.wrap('v', 'td', 'a"b', 'x&y'))"
                                      << R"(<td class="a&quot;b" style="x&amp;y">v</td>)"
                                      << QJsonValue("v");
    QTest::newRow("reportObject of text") << "Report.reportObject('<t>')" << "&lt;t&gt;"
                                          << QJsonValue("<t>");
    // A value that is already a report object keeps its HTML, whereas the plain text in the row
    // above is escaped.
    QTest::newRow("reportObject passes through") << "Report.reportObject(Report.html('<hr>'))"
                                                 << "<hr>" << QJsonValue();
}

void tst_SReport::methods()
{
    QFETCH(QString, code);
    QFETCH(QString, html);
    QFETCH(QJsonValue, json);
    // Has to stand above the engine, which would otherwise lack the global; this order also
    // destroys the engine first.
    Report report;
    const std::unique_ptr<ScriptEngine> engine = m_scripts.newEngine();
    const QJSValue value = stest::eval(*engine, code);
    QVERIFY2(!value.isError(), qPrintable(value.toString()));
    const SReportObject object = engine->jsEngine()->fromScriptValue<SReportObject>(value);
    QVERIFY(object.object());
    QCOMPARE(object.html(), html);
    QCOMPARE(object.json(), json);
    // The properties read the same from the script.
    engine->jsEngine()->globalObject().setProperty("made", value);
    QCOMPARE(stest::eval(*engine, "made.html").toString(), html);
}

// A fragment carries more than HTML and data, and a wrapper must hand on the rest. The inner
// object is built in C++ so that its section and actions can be set directly.
void tst_SReport::wrapKeepsDataSectionAndActions()
{
    Report report;
    const std::unique_ptr<ScriptEngine> engine = m_scripts.newEngine();
    auto inner = std::make_shared<SimpleReportObject>();
    inner->fragment.html = QStringLiteral("${_g}");
    inner->fragment.data = 3;
    inner->fragment.section = QStringLiteral("run1");
    // The key matches the name in the ${_g} placeholder of the HTML, so the two have to come
    // through the wrap together and unchanged.
    inner->fragment.actions.insert(QStringLiteral("_g"), {});
    QJSEngine *js = engine->jsEngine();
    js->globalObject().setProperty("inner", js->toScriptValue(SReportObject(inner)));
    const SReportObject wrapped = js->fromScriptValue<SReportObject>(
            stest::eval(*engine, "Report.wrap(inner, 'p', 'c', 's')"));
    // Rendering gives the whole fragment, including the section and actions that the html() and
    // json() getters do not show.
    const ReportFragment fragment = wrapped.object()->render();
    QCOMPARE(fragment.html, QStringLiteral(R"(<p class="c" style="s">${_g}</p>)"));
    QCOMPARE(fragment.data, QJsonValue(3));
    QCOMPARE(fragment.section, QStringLiteral("run1"));
    QCOMPARE(fragment.actions.keys(), QStringList { "_g" });
}

// A plain QObject offers nothing to report. The calls still yield an SReportObject, but one with a
// null object(), so callers must test that before they render it.
void tst_SReport::notReportableGivesEmpty()
{
    Report report;
    const std::unique_ptr<ScriptEngine> engine = m_scripts.newEngine();
    QJSEngine *js = engine->jsEngine();
    QObject plain;
    js->globalObject().setProperty("plain", js->toScriptValue(SProxy(&plain)));
    for (const char *code : { "Report.reportObject(plain)", "Report.wrap(plain, 'p', '', '')",
                              "Report.span(plain)" }) {
        const SReportObject object = js->fromScriptValue<SReportObject>(stest::eval(*engine, code));
        QVERIFY2(!object.object(), code);
        // The getters work without an object behind them: html() is then empty and json() is null.
        QCOMPARE(object.html(), QString());
        QVERIFY(object.json().isNull());
    }
}

QTEST_MAIN(tst_SReport)
#include "tst_sreport.moc"
