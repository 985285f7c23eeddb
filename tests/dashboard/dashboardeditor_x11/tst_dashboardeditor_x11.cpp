// The dashboard editor on a real X server, on the engine as the program prepares it. Besides the
// singletons the cases get named parameters, the end of a platform drag queued inside the
// drag's own event loop, and another X client (this program started again) that reads or offers
// the clipboard.

#include "../../app/dragwatch.h"
#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"

#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/objectlistmodel.h"

#include <QClipboard>
#include <QColor>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQuickTest>

#include <cstdio>
#include <memory>

namespace {

// Set in the environment of a child run: "read" prints the clipboard's data of the type that
// kTypeVariable names to stdout (exit 1 when there is none); "offer" owns the clipboard with the
// text of kTextVariable under that type until another client takes it.
constexpr char kChildVariable[] = "ZEL_TEST_CLIPBOARD_CHILD";
constexpr char kTypeVariable[] = "ZEL_TEST_CLIPBOARD_TYPE";
constexpr char kTextVariable[] = "ZEL_TEST_CLIPBOARD_TEXT";

int runClipboardChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(kChildVariable);
    const QString type = qEnvironmentVariable(kTypeVariable);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (mode == QLatin1String("read")) {
        const QMimeData *data = clipboard->mimeData();
        if (!data || !data->hasFormat(type))
            return 1;
        const QByteArray bytes = data->data(type);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    }
    auto *data = new QMimeData;
    data->setData(type, qEnvironmentVariable(kTextVariable).toUtf8());
    clipboard->setMimeData(data);
    // Another owner ends the offer; a parent that never takes it over ends it after a minute.
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, &QCoreApplication::quit);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestSeams : public QObject
{
    Q_OBJECT

public:
    zel::Context *context = nullptr;

    ~TestSeams() override { endOtherClient(); }

    Q_INVOKABLE zel::Parameter *makeParameter(const QString &name)
    {
        if (zel::Parameter *known = context->lookupByName(name))
            return known;
        auto *parameter = new zel::Parameter(nullptr, context);
        parameter->setName(name);
        QQmlEngine::setObjectOwnership(parameter, QQmlEngine::CppOwnership);
        m_parameters.append(parameter);
        return parameter;
    }

    Q_INVOKABLE void clearParameters()
    {
        qDeleteAll(m_parameters);
        m_parameters.clear();
    }

    // Ends the next platform drag from `source` over (`x`, `y`) of `target`: the pointer moves
    // there and is released inside the drag's event loop. The colour of `probe` while the drag
    // hovers there, before the release, is kept for probedColor().
    Q_INVOKABLE void dropLater(QQuickItem *source, QQuickItem *target, qreal x, qreal y,
                               QQuickItem *probe = nullptr)
    {
        m_drop.reset();
        m_probedColor.clear();
        if (!source || !target)
            return;
        QPointer<QQuickItem> to(target);
        QPointer<QQuickItem> probed(probe);
        m_drop = std::make_unique<ztest::WhenDragStarts>(source, [this, to, probed, x, y] {
            if (!to)
                return;
            QQuickWindow *window = to->window();
            const QPoint point = to->mapToScene(QPointF(x, y)).toPoint();
            // The X11 drag places its drop where the server's pointer is, not where the event
            // says, so the pointer goes there first.
            QCursor::setPos(window->screen(), window->mapToGlobal(point));
            QTest::mouseMove(window, point);
            if (probed)
                m_probedColor = probed->property("color").value<QColor>().name(QColor::HexArgb);
            QTest::mouseRelease(window, Qt::LeftButton, {}, point);
        });
    }

    Q_INVOKABLE QString probedColor() const { return m_probedColor; }

    // The other client reads the clipboard under `mimeType`; otherClientFinished() tells when
    // it is done, otherClientOutput() what it read. This process keeps serving its clipboard
    // meanwhile, so the cases wait on the event loop, never blocked.
    Q_INVOKABLE void readInOtherClient(const QString &mimeType)
    {
        startOtherClient(QStringLiteral("read"), mimeType, QString());
    }

    // The other client owns the clipboard with `text` under `mimeType`; otherClientReady()
    // tells when it does.
    Q_INVOKABLE void offerFromOtherClient(const QString &mimeType, const QString &text)
    {
        startOtherClient(QStringLiteral("offer"), mimeType, text);
    }

    Q_INVOKABLE bool otherClientReady()
    {
        if (m_child)
            m_output += m_child->readAllStandardOutput();
        return m_output.startsWith("ready\n");
    }

    Q_INVOKABLE bool otherClientFinished() const
    {
        return m_child && m_child->state() == QProcess::NotRunning;
    }

    // What the reading client printed, or "(nothing)" when it found no such data.
    Q_INVOKABLE QString otherClientOutput()
    {
        if (!m_child)
            return QString();
        m_output += m_child->readAllStandardOutput();
        if (m_child->exitStatus() != QProcess::NormalExit || m_child->exitCode() != 0)
            return QStringLiteral("(nothing)");
        return QString::fromUtf8(m_output);
    }

    // Stops the other client if it still runs: it was started here.
    Q_INVOKABLE void endOtherClient()
    {
        if (!m_child)
            return;
        if (m_child->state() != QProcess::NotRunning) {
            m_child->kill();
            m_child->waitForFinished(5000);
        }
        m_child.reset();
        m_output.clear();
    }

    Q_INVOKABLE QString screenshotPath(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        return QStringLiteral(ZEL_SCREENSHOT_DIR "/") + name;
    }

private:
    void startOtherClient(const QString &mode, const QString &mimeType, const QString &text)
    {
        endOtherClient();
        m_child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), mode);
        environment.insert(QString::fromLatin1(kTypeVariable), mimeType);
        environment.insert(QString::fromLatin1(kTextVariable), text);
        m_child->setProcessEnvironment(environment);
        m_child->setProcessChannelMode(QProcess::SeparateChannels);
        m_child->start(QCoreApplication::applicationFilePath(), {});
    }

    QList<zel::Parameter *> m_parameters;
    std::unique_ptr<ztest::WhenDragStarts> m_drop;
    QString m_probedColor;
    std::unique_ptr<QProcess> m_child;
    QByteArray m_output;
};

// The process as the main program sets it up, with HOME and the configuration folders in a
// temporary folder; the account manager knows one memory login provider.
class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
    {
        ztest::useTemporaryHome(m_home.path());
        setUpProcess();
    }

public slots:
    void applicationAvailable()
    {
        configureStyle(*qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        StartupSingletons s = ztest::prepareEngineAsTheProgram(*engine);
        ztest::useMemoryLoginProviders(s.accountManager);
        m_seams.context = s.context;
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

    void cleanupTestCase()
    {
        m_seams.endOtherClient();
        m_seams.clearParameters();
    }

private:
    QTemporaryDir m_home;
    TestSeams m_seams;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runClipboardChild(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "dashboardeditor_x11", QUICK_TEST_SOURCE_DIR,
                                      &setup);
}

#include "tst_dashboardeditor_x11.moc"
