#include "../../app/draginjector.h"
#include "../tileviewfixture.h"

#include "zel/core/param/parameter.h"
#include "zel/history/historycomponent.h"
#include "zel/serialize/timebase.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QtQuickTest>

#include <unistd.h>

// What the graph cases need beyond the tile view fixture: the test clock, samples logged into a
// parameter's history at chosen times, drops, and files in a temporary folder.
class GraphSeams : public QObject
{
    Q_OBJECT

public:
    // The time base reads `seconds` from now on.
    Q_INVOKABLE void setTime(double seconds)
    {
        zel::TimeBase::setTestClock([seconds] { return seconds; });
    }

    // Each value logged at its time, as the history logs value updates.
    Q_INVOKABLE void log(zel::Parameter *parameter, const QList<double> &times,
                         const QList<double> &values)
    {
        parameter->createComponent(zel::Parameter::CID_History);
        for (qsizetype i = 0; i < times.size() && i < values.size(); ++i) {
            setTime(times.at(i));
            parameter->setRaw(values.at(i));
            parameter->updateValueFromRaw(zel::now());
        }
    }

    Q_INVOKABLE int sampleCount(zel::Parameter *parameter) const
    {
        auto *history = qobject_cast<zel::HistoryComponent *>(
            parameter->getOrCreateComponent(zel::Parameter::CID_History, false));
        return history ? history->count() : -1;
    }

    // The sample times of the parameter's history, empty without one.
    Q_INVOKABLE QList<double> times(zel::Parameter *parameter) const
    {
        auto *history = qobject_cast<zel::HistoryComponent *>(
            parameter->getOrCreateComponent(zel::Parameter::CID_History, false));
        if (!history)
            return {};
        const auto &times = history->times();
        return QList<double>(times.cbegin(), times.cend());
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_folder.filePath(name); }

    Q_INVOKABLE bool writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
    }

    Q_INVOKABLE QString readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<absent>");
    }

    Q_INVOKABLE bool exists(const QString &path) const { return QFile::exists(path); }

    // A folder nobody may write into.
    Q_INVOKABLE QString readOnlyFolder(const QString &name) const
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return folder;
    }

    Q_INVOKABLE bool runsAsRoot() const { return geteuid() == 0; }

private:
    QTemporaryDir m_folder;
};

class GraphViewSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_tiles.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("drag"), &m_drag);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    TileViewSetup m_tiles;
    ztest::DragInjector m_drag;
    GraphSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(graph_view, GraphViewSetup)

#include "tst_graph_view.moc"
