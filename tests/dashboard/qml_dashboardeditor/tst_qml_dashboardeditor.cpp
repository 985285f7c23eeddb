#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"

#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/objectlistmodel.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// What the QML cases need beyond the singletons: named parameters the context finds.
class TestSeams : public QObject
{
    Q_OBJECT

public:
    zel::Context *context = nullptr;

    // A parameter of that name in the context; the one already made under it if any. The
    // cases remove them again before their engine goes.
    Q_INVOKABLE zel::Parameter *makeParameter(const QString &name)
    {
        if (zel::Parameter *known = context->lookupByName(name))
            return known;
        auto *parameter = new zel::Parameter(nullptr, context);
        parameter->setName(name);
        // Parentless objects handed to QML would be the collector's.
        QQmlEngine::setObjectOwnership(parameter, QQmlEngine::CppOwnership);
        m_parameters.append(parameter);
        return parameter;
    }

    Q_INVOKABLE void clearParameters()
    {
        qDeleteAll(m_parameters);
        m_parameters.clear();
    }

private:
    QList<zel::Parameter *> m_parameters;
};

// The process as the main program sets it up, with HOME and the configuration folders in a
// temporary folder: identity, style, modules, the singletons in the program's order, the object
// factories. The account manager knows one memory login provider; the cases grant rights on
// its active role.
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

private:
    QTemporaryDir m_home;
    TestSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_dashboardeditor, Setup)

#include "tst_qml_dashboardeditor.moc"
