#include "../shellenginesupport.h"
#include "../temporaryhome.h"
#include "../../support/modbuspeer/modbusmaster.h"

#include <QColor>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QLocale>
#include <QQmlContext>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <qqml.h>

// An object of the program's kind that the catalogue does not describe: its rows show what the
// property editor and its base do without hints.
class Sample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double level MEMBER m_level NOTIFY levelChanged)
    Q_PROPERTY(bool running MEMBER m_running NOTIFY runningChanged)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY labelChanged)
    Q_PROPERTY(QStringList tags MEMBER m_tags NOTIFY tagsChanged)
    Q_PROPERTY(double reading READ reading CONSTANT)
    Q_PROPERTY(bool shrinkWrap MEMBER m_shrinkWrap NOTIFY shrinkWrapChanged)

public:
    using QObject::QObject;

    double reading() const { return 4.25; }

signals:
    void levelChanged();
    void runningChanged();
    void labelChanged();
    void tagsChanged();
    void shrinkWrapChanged();

private:
    double m_level = 0;
    bool m_running = false;
    QString m_label = QStringLiteral("Tank");
    QStringList m_tags { QStringLiteral("a"), QStringLiteral("b") };
    bool m_shrinkWrap = false;
};

// The kinds of value that the editors edit, each with its change signal, for the tests of the
// editors placed directly.
class Values : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double level MEMBER m_level NOTIFY levelChanged)
    Q_PROPERTY(int count MEMBER m_count NOTIFY countChanged)
    Q_PROPERTY(float ratio MEMBER m_ratio NOTIFY ratioChanged)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY labelChanged)
    Q_PROPERTY(QVariant anything MEMBER m_anything NOTIFY anythingChanged)
    Q_PROPERTY(QString notes MEMBER m_notes NOTIFY notesChanged)
    Q_PROPERTY(bool running MEMBER m_running NOTIFY runningChanged)
    Q_PROPERTY(QList<double> series MEMBER m_series NOTIFY seriesChanged)
    Q_PROPERTY(QList<int> steps MEMBER m_steps NOTIFY stepsChanged)
    Q_PROPERTY(QStringList names MEMBER m_names NOTIFY namesChanged)
    Q_PROPERTY(Twin twin MEMBER m_twin NOTIFY twinChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)
    Q_PROPERTY(QString tileColor MEMBER m_tileColor NOTIFY tileColorChanged)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(double rate MEMBER m_rate NOTIFY rateChanged)
    Q_PROPERTY(double reading READ reading CONSTANT)

public:
    // Two names for one value: the first is the one shown.
    enum Twin { Single = 1, Primary = 2, Alias = 2, Last = 5 };
    Q_ENUM(Twin)

    using QObject::QObject;

    double reading() const { return 4.25; }

signals:
    void levelChanged();
    void countChanged();
    void ratioChanged();
    void labelChanged();
    void anythingChanged();
    void notesChanged();
    void runningChanged();
    void seriesChanged();
    void stepsChanged();
    void namesChanged();
    void twinChanged();
    void colorChanged();
    void tileColorChanged();
    void fontFamilyChanged();
    void rateChanged();

private:
    double m_level = 1.5;
    int m_count = 3;
    float m_ratio = 0.5f;
    QString m_label = QStringLiteral("Tank");
    QVariant m_anything = 7;
    QString m_notes;
    bool m_running = false;
    QList<double> m_series { 0, 1.5, 2 };
    QList<int> m_steps;
    QStringList m_names { QStringLiteral("a"), QStringLiteral("b") };
    Twin m_twin = Single;
    QColor m_color = QColor(255, 0, 0);
    QString m_tileColor = QStringLiteral("Button");
    QString m_fontFamily;
    double m_rate = 0;
};

// What the QML tests cannot reach by themselves: the popups open on a window (the dialogs the
// editors open through ZelDialogs among them).
class Seams : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QObjectList openPopups(QQuickWindow *window) const
    {
        QObjectList open;
        if (!window)
            return open;
        const QList<QObject *> objects = window->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                open.append(object);
        }
        return open;
    }

    // A loopback HTTP server that answers nothing and keeps the path of every request it is
    // sent; its port.
    Q_INVOKABLE int startRequestProbe()
    {
        m_requested.clear();
        if (!m_probe.isListening()) {
            m_probe.listen(QHostAddress::LocalHost, 0);
            connect(&m_probe, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_probe.nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                        const QList<QByteArray> line = socket->readLine().split(' ');
                        if (line.size() > 1)
                            m_requested.append(QString::fromLatin1(line.at(1)));
                    });
                }
            });
        }
        return m_probe.serverPort();
    }
    Q_INVOKABLE QStringList requestedPaths() const { return m_requested; }

    // The session's locale for the rows that type numbers in one; empty gives the tests' own.
    Q_INVOKABLE void setLocale(const QString &name) const
    {
        QLocale::setDefault(name.isEmpty() ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(name));
    }

    // A loopback port that nothing listens on at this moment.
    Q_INVOKABLE int freePort() const
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // What a libmodbus master reads from the server on `port` (unit 1): the registers or bits,
    // or an empty list when the request fails. The event loop runs meanwhile, since the server
    // answers in this thread.
    Q_INVOKABLE QVariantList readModbus(int port, int function, int address, int count) const
    {
        ztest::ModbusMaster master;
        if (!master.connectTcp(quint16(port)))
            return {};
        std::future<ztest::ModbusMaster::Result> reply = master.read(1, function, address, count);
        const bool done = QTest::qWaitFor([&reply] {
            return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }, 20000);
        if (!done)
            return {};
        QVariantList values;
        for (quint16 value : reply.get().values)
            values.append(int(value));
        return values;
    }

private:
    QTcpServer m_probe;
    QStringList m_requested;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlRegisterType<Sample>("propertyeditortest", 1, 0, "Sample");
        qmlRegisterType<Values>("propertyeditortest", 1, 0, "Values");
        qRegisterMetaType<Values::Twin>();
        ztest::prepareEngineAsTheProgram(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    QTemporaryDir m_home;
    Seams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_propertyeditor, Setup)

#include "tst_qml_propertyeditor.moc"
