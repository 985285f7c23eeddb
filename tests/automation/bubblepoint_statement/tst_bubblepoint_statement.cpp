/*
 * Runs one BUBBLEPOINT statement from end to end on made-up logged data and checks both the number
 * it returns and what it draws. run() records 600 samples of a pressure ramp and of a flow that
 * follows a logistic curve over it, then builds a program that sets res, runs the statement and
 * returns res. The test clock puts the start of logging, the samples and the stop on one time
 * axis, so its settings must stay in step with the sample timestamps. The second row leaves out
 * the pressure and expects a warning, a result of 0 and no drawing.
 */
#include "../eventtestsupport.h"
#include "../programtestsupport.h"

#include "zel/automation/program.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/sampleplot/sampleannotation.h"
#include "zel/serialize/timebase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace zel;

// A BUBBLEPOINT statement compiled and run as a program: the script global makes the
// experiment, the empty fields take their defaults (the log's start and stop times, 10 %,
// the uncorrected flow, the logistic model) and the bubble point lands in the target.
class tst_BubblepointStatement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerScriptExtensions(); }
    // QtTest calls this after each row, passed or failed, so a clock left behind by an early
    // return does not reach the next row.
    void cleanup() { TimeBase::resetTestClock(); }

    void run_data();
    void run();
};

void tst_BubblepointStatement::run_data()
{
    QTest::addColumn<QString>("pressure");
    QTest::addColumn<bool>("found");
    QTest::newRow("all set") << "pressure" << true;
    // The compiled statement writes `undefined` for the empty field.
    QTest::newRow("no pressure") << "" << false;
}

void tst_BubblepointStatement::run()
{
    QFETCH(QString, pressure);
    QFETCH(bool, found);
    const double t0 = 1.7e9;
    // Setting the clock again drops the time base's cached reading.
    auto setClock = [](double t) { TimeBase::setTestClock([t] { return t; }); };
    setClock(t0 - 1);
    QTemporaryDir dir;
    programtest::Programs programs;
    HistoryManager *history = programs.manager->historyManager();
    history->setConfirmedFolders({ dir.path() });
    history->setLoggingPath(dir.path());
    setClock(t0);
    history->startLogging(false, {}, QStringLiteral("log"), 1.0);

    std::vector<std::unique_ptr<Parameter>> parameters;
    auto logged = [&](const QString &name) {
        parameters.push_back(std::make_unique<Parameter>(programs.manager->context()));
        Parameter *p = parameters.back().get();
        p->setName(name);
        auto *h = qobject_cast<HistoryComponent *>(
                p->getOrCreateComponent(Parameter::CID_History));
        h->clear();
        return h;
    };
    HistoryComponent *x = logged(QStringLiteral("pressure"));
    HistoryComponent *y = logged(QStringLiteral("flow"));
    HistoryComponent *r = logged(QStringLiteral("output"));
    for (int i = 0; i < 600; ++i) {
        // Pressure climbs from 0 to 10 in steps of 10/599, about 0.017, one sample a second; the
        // flow rises from about 1 to about 5 around a pressure of 7.
        const double p = 10.0 * i / 599;
        x->append(t0 + i, p);
        y->append(t0 + i, 1.0 + 4.0 / (1.0 + std::exp(-(p - 7.0) / 0.3)));
    }
    // The last sample lies at t0 + 599, so stopping here makes the log's window equal the span of
    // the samples.
    setClock(t0 + 599);
    history->stopLogging();
    setClock(t0 + 700);

    // The -1 differs from both expected outcomes, 0 and about 5.9, so a statement that never
    // writes its target fails the row.
    Program *program = programs.program(QStringLiteral("P"), { QStringLiteral("var res = -1") });
    auto *statement = new Statement(program->sequence(), program->history());
    statement->setCommand(QStringLiteral("BUBBLEPOINT"));
    if (!pressure.isEmpty())
        statement->setParameter(QStringLiteral("pressure"), pressure);
    statement->setParameter(QStringLiteral("flow"), QStringLiteral("flow"));
    statement->setParameter(QStringLiteral("model_output"), QStringLiteral("output"));
    statement->setParameter(QStringLiteral("result"), QStringLiteral("res"));
    program->sequence()->append(statement);
    programtest::Programs::addEval(program, QStringLiteral("return res"));

    if (!found) {
        // Has to be announced before the run; QtTest also fails the row if the message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "BubblepointExperiment::initialize [bp] Error: Missing x data");
    }
    const ProgramResult result = eventtest::runToEnd(program);
    QCOMPARE(result.exception, QString());
    const double bp = result.result.toDouble();
    if (!found) {
        QCOMPARE(bp, 0.0);
        QVERIFY(!r->hasAnnotations() || r->annotations()->isEmpty());
        return;
    }
    // 110 % of the baseline 1 on the logistic rise.
    const double expected = 7.0 + 0.3 * std::log(0.025 / 0.975);
    // Solving 1 + 4f = 1.1 gives a logistic value f of 0.025, so expected is 7 - 0.3 * 3.664,
    // about 5.90. The tolerance of 0.05 is three sample steps.
    QVERIFY2(qAbs(bp - expected) < 0.05, qPrintable(QString::number(bp)));
    QVERIFY(r->hasAnnotations());
    QList<const SampleAnnotation *> drawn;
    r->annotations()->findOverlapping(t0, t0 + 599,
                                      [&](const SampleAnnotation *a) { drawn.append(a); });
    // Threshold line, model curve and marker, over the log's window.
    QCOMPARE(drawn.size(), 3);
    for (const SampleAnnotation *a : drawn) {
        QCOMPARE(a->timestampBegin(), t0);
        QCOMPARE(a->timestampEnd(), t0 + 599);
    }
}

QTEST_MAIN(tst_BubblepointStatement)

#include "tst_bubblepoint_statement.moc"
