/*
 * Checks how messages logged through Qt become rows of the process-wide DebugLogModel. The model's
 * message handler filters a message, may pass it on to the handler installed before it, and posts
 * the row, which is appended when the main thread processes events; that is why the tests log,
 * call deliver and then look. The newest row has index 0. Rows stay in the model from one test to
 * the next, so the tests compare against a count or id taken beforehand, and cleanup restores the
 * settings.
 */
#include "zel/utils/debuglogmodel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace zel;

// A category of its own lets rowFieldsAndRoles tell the recorded category from the default one.
Q_LOGGING_CATEGORY(lcDriver, "zel.drivers.TestDriver")

class tst_DebugLogModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void oneModelPerProcess();
    void rowFieldsAndRoles();
    void filtering_data();
    void filtering();
    void droppedWarningsReachNoHandler();
    void savedFileTiedToItsRowOnly();
    void passThroughOff();
    void idsCountAcceptedRowsOnly();
    void evictsOneRowPerAppend();
    void loweredAndRaisedLimit();
    void messagesLoggedDuringAppendAreNotRows();
    // Stays last, because it fills the model to its limit of 1000 rows. After that an append no
    // longer raises the row count, which filtering and other tests rely on.
    void threadsLogConcurrently();

private:
    // Delivers the rows the handler has posted so far.
    static void deliver() { QCoreApplication::processEvents(); }
    const DebugLogRow *newest() const { return m_model->row(0); }

    // Not owned: this is the shared instance, which outlives the test functions.
    DebugLogModel *m_model = nullptr;
};

void tst_DebugLogModel::initTestCase()
{
    m_model = DebugLogModel::instance();
    // Clears out rows posted before the first test, so that its spies and counts do not see them.
    deliver();
}

void tst_DebugLogModel::cleanup()
{
    m_model->setLogDebug(true);
    m_model->setPassThrough(true);
    // Also the number of rows that threadsLogConcurrently expects to find at its end.
    m_model->setMaxRows(1000);
    deliver();
}

void tst_DebugLogModel::oneModelPerProcess()
{
    QCOMPARE(DebugLogModel::instance(), m_model);
    // Without explicit C++ ownership a script engine that is handed the object could
    // garbage-collect the one shared model.
    QCOMPARE(QJSEngine::objectOwnership(m_model), QJSEngine::CppOwnership);
}

void tst_DebugLogModel::rowFieldsAndRoles()
{
    // Watches the model's signals and checks their consistency while the row is inserted.
    QAbstractItemModelTester tester(m_model);
    const double before = QDateTime::currentMSecsSinceEpoch() * 0.001;
    QTest::ignoreMessage(QtWarningMsg, "driver says hello");
    // The logging statement has to stay on the line directly below, or the expected number is off
    // by the lines between them.
    const int line = __LINE__ + 1;
    qCWarning(lcDriver, "driver says hello");
    deliver();
    const DebugLogRow *row = newest();
    QVERIFY(row);
    QCOMPARE(row->text, QStringLiteral("driver says hello"));
    QCOMPARE(row->type, int(QtWarningMsg));
    QCOMPARE(row->category, QStringLiteral("zel.drivers.TestDriver"));
    QCOMPARE(row->line, line);
    QVERIFY(row->file.endsWith(QLatin1String("tst_debuglogmodel.cpp")));
    QVERIFY(row->function.contains(QLatin1String("rowFieldsAndRoles")));
    // Times are seconds with a fraction. The millisecond below allows for rounding, the minute
    // above for a slow machine.
    QVERIFY(row->time >= before - 0.001 && row->time <= before + 60);

    const QModelIndex index = m_model->index(0);
    const QHash<int, QByteArray> names = m_model->roleNames();
    const QList<std::pair<QByteArray, QVariant>> expected = {
        { "msg_text", row->text },         { "msg_time", row->time },
        { "msg_type", row->type },         { "msg_line", row->line },
        { "msg_file", row->file },         { "msg_function", row->function },
        { "msg_category", row->category }, { "msg_id", row->id },
        { "msg_path", QString() },
    };
    // Equal sizes mean that a role added to the model must be added to this list as well.
    QCOMPARE(names.size(), expected.size());
    for (const auto &[name, value] : expected)
        QCOMPARE(m_model->data(index, names.key(name)), value);
    // The numbers are fixed: the text is Qt::DisplayRole, 0, and the others count up from
    // Qt::UserRole, 256, so the id is 256 + 6 = 262.
    QCOMPARE(names.key("msg_text"), 0);
    QCOMPARE(names.key("msg_time"), 256);
    QCOMPARE(names.key("msg_id"), 262);
    QVERIFY(!m_model->data(index, Qt::UserRole + 100).isValid());
}

void tst_DebugLogModel::savedFileTiedToItsRowOnly()
{
    QSignalSpy printed(m_model, &DebugLogModel::printLogged);
    // Every handler sees the message as it is logged.
    QTest::ignoreMessage(QtInfoMsg, "[report] Report saved to /data/r 1.pdf");
    DebugLogModel::logSavedFile(QStringLiteral("[report] Report saved to /data/r 1.pdf"),
                                QStringLiteral("/data/r 1.pdf"));
    QTest::ignoreMessage(QtInfoMsg, "after");
    qInfo("after");
    deliver();
    // Two messages were logged, so the saved file is one below the newest row. Its path contains a
    // space and must come back whole.
    const DebugLogRow *saved = m_model->row(1);
    QVERIFY(saved);
    QCOMPARE(saved->text, QStringLiteral("[report] Report saved to /data/r 1.pdf"));
    QCOMPARE(saved->type, int(QtInfoMsg));
    QCOMPARE(saved->path, QStringLiteral("/data/r 1.pdf"));
    QCOMPARE(m_model->data(m_model->index(1), DebugLogModel::PathRole).toString(), saved->path);
    // Not the next message, and only the saved file counts for a reader out of sight.
    QCOMPARE(newest()->text, QStringLiteral("after"));
    QCOMPARE(newest()->path, QString());
    QCOMPARE(printed.count(), 1);
}

void tst_DebugLogModel::filtering_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<bool>("logDebug");
    QTest::addColumn<bool>("becomesRow");
    // Otherwise the message type carried by the signal: 1 is QtWarningMsg and 2 is QtCriticalMsg.
    // Debug is 0, so 0 could not stand for "not emitted".
    QTest::addColumn<int>("warningLogged"); // -1: not emitted
    QTest::addColumn<bool>("printLogged");

    QTest::newRow("debug") << int(QtDebugMsg) << "d" << QByteArray("default") << true << true
                           << -1 << false;
    QTest::newRow("debug, logDebug off")
            << int(QtDebugMsg) << "d" << QByteArray("default") << false << false << -1 << false;
    QTest::newRow("warning") << int(QtWarningMsg) << "w" << QByteArray("default") << true << true
                             << 1 << false;
    QTest::newRow("warning, logDebug off")
            << int(QtWarningMsg) << "w" << QByteArray("default") << false << true << 1 << false;
    QTest::newRow("script-location warning")
            << int(QtWarningMsg) << "qrc:/app/main.qml:3: oops" << QByteArray("default") << true
            << true << 1 << false;
    // A warning that starts with a script location is treated like debug output when logDebug is
    // off: no row and no warningLogged. A plain warning is kept.
    QTest::newRow("script-location warning, logDebug off")
            << int(QtWarningMsg) << "qrc:/app/main.qml:3: oops" << QByteArray("default") << false
            << false << -1 << false;
    QTest::newRow("critical") << int(QtCriticalMsg) << "c" << QByteArray("default") << true
                              << true << 2 << false;
    QTest::newRow("info") << int(QtInfoMsg) << "i" << QByteArray("default") << true << true << -1
                          << false;
    // The "js" category is what triggers printLogged. It comes in addition to warningLogged, as
    // the next row shows.
    QTest::newRow("script print") << int(QtDebugMsg) << "p" << QByteArray("js") << true << true
                                  << -1 << true;
    QTest::newRow("script warning") << int(QtWarningMsg) << "p" << QByteArray("js") << true
                                    << true << 1 << true;
}

void tst_DebugLogModel::filtering()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, category);
    QFETCH(bool, logDebug);
    QFETCH(bool, becomesRow);
    QFETCH(int, warningLogged);
    QFETCH(bool, printLogged);

    m_model->setLogDebug(logDebug);
    QSignalSpy appended(m_model, &DebugLogModel::rowAppended);
    QSignalSpy warnings(m_model, &DebugLogModel::warningLogged);
    QSignalSpy prints(m_model, &DebugLogModel::printLogged);
    // Taken before logging, since rows from earlier tests and data rows are still in the model.
    const int count = m_model->rowCount();

    // Every message still reaches the handler installed before the model (QTest's).
    QTest::ignoreMessage(QtMsgType(type), qPrintable(text));
    const QLoggingCategory cat(category.constData());
    // The logger is built by hand because the macros fix type and category at compile time, while
    // here both come from the data row.
    QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, cat.categoryName());
    switch (type) {
    case QtDebugMsg:
        logger.debug("%s", qPrintable(text));
        break;
    case QtWarningMsg:
        logger.warning("%s", qPrintable(text));
        break;
    case QtCriticalMsg:
        logger.critical("%s", qPrintable(text));
        break;
    case QtInfoMsg:
        logger.info("%s", qPrintable(text));
        break;
    }
    deliver();

    QCOMPARE(appended.size(), becomesRow ? 1 : 0);
    QCOMPARE(m_model->rowCount(), count + (becomesRow ? 1 : 0));
    if (becomesRow)
        QCOMPARE(newest()->text, text);
    QCOMPARE(warnings.size(), warningLogged < 0 ? 0 : 1);
    if (warningLogged >= 0)
        QCOMPARE(warnings.first().first().toInt(), warningLogged);
    QCOMPARE(prints.size(), printLogged ? 1 : 0);
}

void tst_DebugLogModel::droppedWarningsReachNoHandler()
{
    const QStringList texts = {
        QStringLiteral("QPainter::begin: Paint device returned engine == 0"),
        QStringLiteral("qt.qpa.mime: unknown format"),
        QStringLiteral("Ignoring sourceSize request for image url that came from grabToImage"),
        QStringLiteral("QDxgiVSyncService: DXGI Factory is no longer Current"),
    };
    QSignalSpy appended(m_model, &DebugLogModel::rowAppended);
    for (const QString &text : texts) {
        // Reaching QTest's handler (the previous one) would fail the test.
        QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(text)));
        qWarning("%s", qPrintable(text));
    }
    // The same texts as debug lines are not dropped.
    qDebug("%s", qPrintable(texts.first()));
    deliver();
    // Four warnings and one debug line were logged; the one row is the debug line, so the filter
    // looks at the type as well as the text.
    QCOMPARE(appended.size(), 1);
    QCOMPARE(newest()->type, int(QtDebugMsg));
}

void tst_DebugLogModel::passThroughOff()
{
    m_model->setPassThrough(false);
    // With pass-through off the previous handler must not see the warning, but the row is still
    // made.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^kept from the console$")));
    QSignalSpy appended(m_model, &DebugLogModel::rowAppended);
    qWarning("kept from the console");
    deliver();
    QCOMPARE(appended.size(), 1);
    QCOMPARE(newest()->text, QStringLiteral("kept from the console"));
}

void tst_DebugLogModel::idsCountAcceptedRowsOnly()
{
    qInfo("first");
    deliver();
    const int first = newest()->id;
    m_model->setLogDebug(false);
    qDebug("filtered");
    // A message filtered out of the rows is still passed on, unlike the texts in
    // droppedWarningsReachNoHandler, so QTest has to expect it.
    QTest::ignoreMessage(QtWarningMsg, "qrc:/x.qml:1: filtered");
    qWarning("qrc:/x.qml:1: filtered");
    qInfo("second");
    deliver();
    QCOMPARE(newest()->text, QStringLiteral("second"));
    // The two filtered messages use up no id; otherwise the difference would be 3.
    QCOMPARE(newest()->id, first + 1);
}

void tst_DebugLogModel::evictsOneRowPerAppend()
{
    // Makes sure there are at least three rows, so that row(count - 2) below exists even when this
    // test runs alone.
    for (int i = 0; i < 3; ++i)
        qInfo("filler %d", i);
    deliver();
    const int count = m_model->rowCount();
    m_model->setMaxRows(count + 1);
    QAbstractItemModelTester tester(m_model);
    QSignalSpy removed(m_model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    // Two inserts at the front move this row from count - 2 to count, where it is the oldest once
    // the row behind it is evicted. With 10 rows it goes from 8 to 10.
    const QString secondOldest = m_model->row(count - 2)->text;

    qInfo("grows to the limit");
    deliver();
    QCOMPARE(m_model->rowCount(), count + 1);
    QCOMPARE(removed.size(), 0);

    qInfo("evicts the oldest");
    deliver();
    QCOMPARE(m_model->rowCount(), count + 1);
    QCOMPARE(removed.size(), 1);
    // Index count is the last of count + 1 rows, so the oldest row is removed before the new one
    // is inserted; the other way round it would be count + 1.
    QCOMPARE(removed.first().at(1).toInt(), count);
    QCOMPARE(removed.first().at(2).toInt(), count);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 0);
    QCOMPARE(newest()->text, QStringLiteral("evicts the oldest"));
    QCOMPARE(m_model->row(count)->text, secondOldest);
}

void tst_DebugLogModel::loweredAndRaisedLimit()
{
    for (int i = 0; i < 4; ++i)
        qInfo("filler %d", i);
    deliver();
    const int count = m_model->rowCount();
    QSignalSpy maxRowsChanged(m_model, &DebugLogModel::maxRowsChanged);
    m_model->setMaxRows(2);
    // Setting the same value again must not emit maxRowsChanged a second time.
    m_model->setMaxRows(2);
    QCOMPARE(maxRowsChanged.size(), 1);
    QCOMPARE(m_model->rowCount(), count); // lowering removes nothing at once
    qInfo("one in, one out");
    deliver();
    // The model is still above its limit of 2, but an append evicts one row at most, so the count
    // neither grows nor drops to the limit.
    QCOMPARE(m_model->rowCount(), count);
    m_model->setMaxRows(count + 2);
    qInfo("grows");
    qInfo("grows again");
    // Starting from 4 rows with a limit of 6, the three messages give 5, 6 and again 6 rows.
    qInfo("at the limit");
    deliver();
    QCOMPARE(m_model->rowCount(), count + 2);
}

void tst_DebugLogModel::messagesLoggedDuringAppendAreNotRows()
{
    QSignalSpy appended(m_model, &DebugLogModel::rowAppended);
    const QMetaObject::Connection c = connect(m_model, &DebugLogModel::rowAppended, this,
                                              [](DebugLogRow *row) {
                                                  // If this message became a row, it would emit
                                                  // rowAppended and log again, without end.
                                                  qDebug("about %s", qPrintable(row->text));
                                              });
    qInfo("outer");
    deliver();
    // A second round, in case a row was posted while the first one was running.
    deliver();
    // The model and this object live on, so the connection would otherwise act in the following
    // tests too.
    disconnect(c);
    QCOMPARE(appended.size(), 1);
    QCOMPARE(newest()->text, QStringLiteral("outer"));
}

void tst_DebugLogModel::threadsLogConcurrently()
{
    m_model->setPassThrough(false); // keep 4000 lines off the console
    constexpr int Threads = 4;
    constexpr int Messages = 1000;
    QSignalSpy appended(m_model, &DebugLogModel::rowAppended);
    QList<QThread *> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < Messages; ++i)
                qInfo("thread %d message %d", t, i);
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // Once the threads have ended, their messages are all logged, but the rows still wait for
        // this thread's event loop, which QTRY_COMPARE runs.
        QVERIFY(thread->wait());
        delete thread;
    }
    QTRY_COMPARE(appended.size(), Threads * Messages);

    // Each thread's messages arrive in the order they were logged.
    QCOMPARE(m_model->rowCount(), 1000);
    QList<int> next(Threads, 0);
    // Walks from the oldest row to the newest, the order of logging.
    for (int r = m_model->rowCount() - 1; r >= 0; --r) {
        const DebugLogRow *row = m_model->row(r);
        const QStringList words = row->text.split(QLatin1Char(' '));
        const int t = words.value(1).toInt();
        const int i = words.value(3).toInt();
        // Gaps are allowed because the start of a thread's messages may have been evicted: its
        // first remaining number may be 700, and after that anything below 701 is an error.
        QVERIFY(i >= next[t]);
        next[t] = i + 1;
    }
}

QTEST_GUILESS_MAIN(tst_DebugLogModel)
#include "tst_debuglogmodel.moc"
