#include "zel/utils/debuglogmodel.h"

#include <QDateTime>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>
#include <QtQuickTest>

// Logs messages as the program's own code would, with a category, source file, line and
// function of the test's choosing. Fatal messages and types Qt does not know cannot be logged
// without ending the process; those rows go to the model's append as the handler would send them.
class LogFeed : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void message(int type, const QString &category, const QString &text,
                             const QString &file = QString(), int line = 0,
                             const QString &function = QString())
    {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg
            && type != QtCriticalMsg) {
            auto *row = new zel::DebugLogRow;
            row->time = QDateTime::currentMSecsSinceEpoch() * 0.001;
            row->type = type;
            row->text = text;
            row->category = category;
            row->file = file;
            row->line = line;
            row->function = function;
            zel::DebugLogModel::instance()->append(row);
            return;
        }
        const QByteArray categoryName = category.toUtf8();
        const QByteArray fileName = file.toUtf8();
        const QByteArray functionName = function.toUtf8();
        QMessageLogger logger(file.isEmpty() ? nullptr : fileName.constData(), line,
                              function.isEmpty() ? nullptr : functionName.constData(),
                              categoryName.constData());
        switch (type) {
        case QtDebugMsg:
            logger.debug().noquote() << text;
            break;
        case QtInfoMsg:
            logger.info().noquote() << text;
            break;
        case QtWarningMsg:
            QTest::ignoreMessage(QtWarningMsg, text.toUtf8().constData());
            logger.warning().noquote() << text;
            break;
        default:
            QTest::ignoreMessage(QtCriticalMsg, text.toUtf8().constData());
            logger.critical().noquote() << text;
            break;
        }
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *feed = new LogFeed;
        connect(engine, &QObject::destroyed, [feed] { delete feed; });
        engine->rootContext()->setContextProperty(QStringLiteral("Log"), feed);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_debuglogview, Setup)
#include "tst_qml_debuglogview.moc"
