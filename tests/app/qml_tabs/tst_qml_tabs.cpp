#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"

#include <QDir>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <qqml.h>

// What the QML cases need beyond the singletons: project archives written and read entry by
// entry, in a temporary folder.
class TestSeams : public QObject
{
    Q_OBJECT

public:
    explicit TestSeams(const QString &folder)
        : m_folder(folder)
    {
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_folder + u'/' + name; }

    // An archive holding `entries` (entry name to text) as they stand.
    Q_INVOKABLE bool writeProject(const QString &path, const QVariantMap &entries) const
    {
        Zip zip;
        if (!zip.open(path, Zip::WRITE))
            return false;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            zip.write(it.key(), it.value().toString().toUtf8());
        return zip.close();
    }

    Q_INVOKABLE QString readEntry(const QString &path, const QString &name) const
    {
        Zip zip;
        return zip.open(path, Zip::READ) ? QString::fromUtf8(zip.read(name)) : QString();
    }

private:
    QString m_folder;
};

// An object with one property of each kind the property editor's text field, switch and choice
// edit, as a class of the program declares them.
class Sample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double level MEMBER m_level NOTIFY levelChanged)
    Q_PROPERTY(int count MEMBER m_count NOTIFY countChanged)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY labelChanged)
    Q_PROPERTY(bool running MEMBER m_running NOTIFY runningChanged)
    Q_PROPERTY(Mode mode MEMBER m_mode NOTIFY modeChanged)
    Q_PROPERTY(QString path MEMBER m_path NOTIFY pathChanged)
    Q_PROPERTY(QString notes MEMBER m_notes NOTIFY notesChanged)

public:
    enum Mode { Manual, Automatic, Cascade };
    Q_ENUM(Mode)

    using QObject::QObject;

signals:
    void levelChanged();
    void countChanged();
    void labelChanged();
    void runningChanged();
    void modeChanged();
    void pathChanged();
    void notesChanged();

private:
    double m_level = 1.5;
    int m_count = 3;
    QString m_label = QStringLiteral("Tank");
    bool m_running = false;
    Mode m_mode = Manual;
    QString m_path;
    QString m_notes;
};

// HOME and the configuration folders lie in a temporary folder; the engine gets the program's
// modules, singletons and object factories as the start-up hands them out.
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
        qmlRegisterType<Sample>("tabstest", 1, 0, "Sample");
        ztest::prepareEngineAsTheProgram(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    QTemporaryDir m_home;
    TestSeams m_seams { m_home.path() };
};

QUICK_TEST_MAIN_WITH_SETUP(qml_tabs, Setup)

#include "tst_qml_tabs.moc"
