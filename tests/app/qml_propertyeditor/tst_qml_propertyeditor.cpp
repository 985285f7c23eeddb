#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include <QLocale>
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
        ztest::prepareEngineAsTheProgram(*engine);
    }

private:
    QTemporaryDir m_home;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_propertyeditor, Setup)

#include "tst_qml_propertyeditor.moc"
