#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

QStringList uriList(const char *joined)
{
    return QString::fromLatin1(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

const QStringList zelModules = uriList(ZEL_QML_MODULES);
const QStringList zelconfigModules = uriList(ZELCONFIG_QML_MODULES);
const QStringList builtModules = uriList(ZEL_BUILT_QML_MODULES);

} // namespace

// The QML modules that the main program ("zel") and the configuration program ("zelconfig")
// register at start-up, and that each module built so far loads by its URI.
class tst_QmlModules : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void mainProgramList();
    void configurationProgramList();
    void everyBuiltModuleIsListed();
    void importModule_data();
    void importModule();
};

void tst_QmlModules::mainProgramList()
{
    // The main program's modules, exactly and in this order.
    const QStringList expected {
        "zel",
        "zel.automation",
        "zel.color",
        "zel.core",
        "zel.crypto",
        "zel.drivers",
        "zel.history",
        "zel.math",
        "zel.net",
        "zel.physics",
        "zel.sampleplot",
        "zel.serialize",
        "zel.time",
        "zel.utils",
        "app.automation",
        "app.automation.delegate",
        "app.bottompanel",
        "app.bubblepoint",
        "app.components",
        "app.configeditor",
        "app.core",
        "app.dashboard",
        "app.dialogs",
        "app.flowsheet",
        "app.hotkey",
        "app.icons",
        "app.projectsettings",
        "app.propertyeditor",
        "app.systemstate",
        "doc.help",
        "FusionTweaks",
    };
    QCOMPARE(expected.size(), 31);
    QCOMPARE(zelModules, expected);
    QCOMPARE(QSet<QString>(zelModules.begin(), zelModules.end()).size(), 31);
}

void tst_QmlModules::configurationProgramList()
{
    QStringList expected = zelModules;
    expected.removeAll(QStringLiteral("app.hotkey"));
    expected.append(QStringLiteral("zelconfig"));
    QCOMPARE(zelconfigModules, expected);
    QCOMPARE(zelconfigModules.size(), 31);
}

void tst_QmlModules::everyBuiltModuleIsListed()
{
    // A module that the build makes but no program registers would never load.
    QVERIFY(!builtModules.isEmpty());
    for (const QString &uri : builtModules) {
        QVERIFY2(zelModules.contains(uri) || zelconfigModules.contains(uri), qPrintable(uri));
    }
}

void tst_QmlModules::importModule_data()
{
    QTest::addColumn<QString>("uri");
    QStringList all = zelModules;
    for (const QString &uri : zelconfigModules) {
        if (!all.contains(uri))
            all.append(uri);
    }
    for (const QString &uri : std::as_const(all))
        QTest::newRow(qPrintable(uri)) << uri;
}

void tst_QmlModules::importModule()
{
    QFETCH(QString, uri);
    if (!builtModules.contains(uri))
        QSKIP("pending: not built yet");
    // One engine per module: each import stands alone, as the program's would.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(uri).toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

QTEST_GUILESS_MAIN(tst_QmlModules)
#include "tst_qmlmodules.moc"
