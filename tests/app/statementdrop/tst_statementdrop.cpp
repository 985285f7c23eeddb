// Drops onto statement insertion positions, on the engine as the program prepares it, with
// real parameters in the context and drop events injected through the window.

#include "../draginjector.h"
#include "../statementviewsupport.h"

#include "zel/core/param/parameter.h"

#include <QtQuickTest>

namespace {

class ParameterSeams : public QObject
{
    Q_OBJECT

public:
    // A parameter named `name` in `context` (the Context singleton), owned here until
    // removeParameters().
    Q_INVOKABLE QObject *addParameter(zel::Context *context, const QString &name)
    {
        auto *parameter = new zel::Parameter(this, context);
        parameter->setName(name);
        m_parameters.append(parameter);
        return parameter;
    }
    Q_INVOKABLE void removeParameters()
    {
        qDeleteAll(m_parameters);
        m_parameters.clear();
    }

private:
    QList<zel::Parameter *> m_parameters;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_trees.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_trees.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("dragInjector"), &m_injector);
        engine->rootContext()->setContextProperty(QStringLiteral("parameterSeams"), &m_params);
    }
    void cleanupTestCase()
    {
        m_params.removeParameters();
        m_trees.cleanupTestCase();
    }

private:
    ztest::StatementTreeSetup m_trees;
    ztest::DragInjector m_injector;
    ParameterSeams m_params;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(statementdrop, Setup)
#include "tst_statementdrop.moc"
