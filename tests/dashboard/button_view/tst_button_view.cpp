/*
 * Starts the QML cases of the button view and hands them a helper through which they append EVAL
 * statements to a program and read values from its running user thread. The setup object owns the
 * helper and publishes it to QML as "programs" when the engine becomes available.
 */
#include "../tileviewfixture.h"

#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/userthread.h"

#include <QtQuickTest>

// Fills programs with statements, as the program editor would.
class ProgramFiller : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void addEval(zel::Program *program, const QString &script)
    {
        // Command and script are set before the append, so the sequence never holds a half-filled
        // statement.
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"), script);
        program->sequence()->append(statement);
    }

    // A value of the environment of the program's current run; undefined when not running.
    Q_INVOKABLE QVariant environmentValue(zel::Program *program, const QString &key) const
    {
        return program->userThread() ? program->userThread()->environmentValue(key, {})
                                     : QVariant();
    }
};

class ButtonViewSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_setup.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_setup.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("programs"), &m_filler);
    }

private:
    TileViewSetup m_setup;
    ProgramFiller m_filler;
};

QUICK_TEST_MAIN_WITH_SETUP(button_view, ButtonViewSetup)

#include "tst_button_view.moc"
