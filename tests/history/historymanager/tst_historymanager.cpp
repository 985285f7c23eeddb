#include "zel/core/param/context.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zel;

namespace {

// A machine without a documents folder warns whenever the path returns to it.
void expectDocumentsWarning()
{
    const QString documents = File::documentsPath();
    if (!QFileInfo(documents).isDir())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Logging path %1 doesn't exist.")
                                            .arg(QDir::toNativeSeparators(documents))));
}

} // namespace

class TestHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void singletonSharesTheContext();
    void newAndClearedSettings();
    void jsonRoundTrip();
    void missingLoggingPathWarnsAndStays();

private:
    struct Fixture
    {
        Fixture()
        {
            QQmlComponent importer(&engine);
            importer.setData("import QtQml\nimport zel.history\nQtObject {}", QUrl());
            delete importer.create();
            stack = QmlSingletonStack::get(&engine);
            manager = stack->instance<HistoryManager>("zel.history", "HistoryManager");
        }
        QQmlEngine engine;
        QmlSingletonStack *stack = nullptr;
        HistoryManager *manager = nullptr;
    };
};

void TestHistoryManager::singletonSharesTheContext()
{
    Fixture f;
    QVERIFY(f.manager);
    QCOMPARE(f.manager->context(), f.stack->instance<Context>("zel.core", "Context"));
    QCOMPARE(f.stack->instance<HistoryManager>("zel.history", "HistoryManager"), f.manager);

    QQmlComponent component(&f.engine);
    component.setData("import QtQml\nimport zel.history\nQtObject {\n"
                      "    property string sheet: HistoryManager.report.layout.styleSheet\n"
                      "    property string path: HistoryManager.loggingPath\n}",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("path").toString(), File::documentsPath());
}

void TestHistoryManager::newAndClearedSettings()
{
    Fixture f;
    HistoryManager *m = f.manager;
    QCOMPARE(m->defaultLogInterval(), 1.0);
    QCOMPARE(m->loggingPath(), File::documentsPath());
    QVERIFY(m->report()->layout()->styleSheet().isEmpty());

    QTemporaryDir dir;
    m->setLoggingPath(dir.path());
    m->setDefaultLogInterval(5);
    m->report()->layout()->setStyleSheet("p {}");
    QSignalSpy sheetSpy(m->report()->layout(), &ReportLayout::styleSheetChanged);
    QSignalSpy pathSpy(m, &HistoryManager::loggingPathChanged);
    expectDocumentsWarning();
    m->clear();
    QCOMPARE(m->defaultLogInterval(), 1.0);
    QCOMPARE(m->loggingPath(), File::documentsPath());
    QCOMPARE(m->report()->layout()->styleSheet(),
             QStringLiteral("th {\n  font-style: italic;\n  font-weight: normal;\n"
                            "  border-bottom: 1px solid black\n}"));
    QCOMPARE(sheetSpy.count(), 1);
    QCOMPARE(pathSpy.count(), 1);
    m->clearAllData();
}

void TestHistoryManager::jsonRoundTrip()
{
    Fixture f;
    QTemporaryDir dir;
    HistoryManager *m = f.manager;
    m->setLoggingPath(dir.path());
    m->setDefaultLogInterval(2.5);
    m->report()->layout()->setStyleSheet("td { color: red }");
    ObjectFactoryRegistry registry;
    JsonContext context(&registry);
    const QJsonObject json = m->toJson(&context).toObject();
    QCOMPARE(json.keys(),
             QStringList({"defaultLogInterval", "loggingPath", "styleSheet"}));

    expectDocumentsWarning();
    m->clear();
    QSignalSpy intervalSpy(m, &HistoryManager::defaultLogIntervalChanged);
    m->fromJson(json, &context);
    QCOMPARE(m->loggingPath(), dir.path());
    QCOMPARE(m->defaultLogInterval(), 2.5);
    QCOMPARE(m->report()->layout()->styleSheet(), QStringLiteral("td { color: red }"));
    QCOMPARE(intervalSpy.count(), 1);

    // Keys that are missing keep the current settings.
    m->fromJson(QJsonObject(), &context);
    QCOMPARE(m->defaultLogInterval(), 2.5);
    QCOMPARE(m->loggingPath(), dir.path());
}

void TestHistoryManager::missingLoggingPathWarnsAndStays()
{
    Fixture f;
    QTemporaryDir dir;
    const QString missing = dir.filePath("nowhere");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Logging path %1 doesn't exist.")
                                        .arg(QDir::toNativeSeparators(missing))));
    f.manager->setLoggingPath(missing);
    QCOMPARE(f.manager->loggingPath(), missing);
}

QTEST_MAIN(TestHistoryManager)
#include "tst_historymanager.moc"
