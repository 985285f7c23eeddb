#pragma once

// The real collaborators of the value-editor tests. Every test engine gets the Context
// singleton of zel.core and a `fixture` context property that makes parameters (named, with a
// value and a unit in their GUI data), controllers over them and a program that runs until it
// is stopped (automatic mode). What it makes belongs to it; the fixture sits on the engine's
// singleton stack after the context and the process manager, so it goes before them. HOME and
// the configuration folder point into a temporary folder (the account singletons may write
// settings there); names collate in English.

#include "../app/temporaryhome.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QLocale>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class EditorFixture : public QObject
{
    Q_OBJECT

public:
    explicit EditorFixture(QQmlEngine *engine)
    {
        QQmlComponent importer(engine);
        importer.setData("import QtQml\nimport zel.core\nimport zel.automation\nQtObject {}",
                         QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
        m_context = stack->instance<zel::Context>("zel.core", "Context");
        m_programs = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
        stack->push(this);
    }

    // A parameter registered under `name`, holding `value`; its GUI data has `unit`.
    Q_INVOKABLE zel::Parameter *parameter(const QString &name, const QVariant &value = {},
                                          const QString &unit = {})
    {
        auto *parameter = new zel::Parameter(this, m_context);
        parameter->setName(name);
        if (!unit.isEmpty()) {
            qobject_cast<zel::ParamGuiData *>(parameter->createComponent(zel::Parameter::CID_Gui))
                    ->setUnit(unit);
        }
        if (value.isValid()) {
            parameter->setRaw(value);
            parameter->updateValueFromRaw(zel::now());
        }
        return parameter;
    }

    Q_INVOKABLE zel::Controller *controller(zel::Parameter *input, zel::Parameter *output,
                                            zel::Parameter *setpoint)
    {
        auto *controller = new zel::Controller(this, zel::Controller::StoreNone, m_context);
        controller->setInput(input);
        controller->setOutput(output);
        controller->setSetpoint(setpoint);
        return controller;
    }

    // A program that yields until it is stopped; while it runs the system is automatic.
    Q_INVOKABLE zel::Program *startProgram()
    {
        zel::Program *program = m_programs->newProgram();
        program->setName(QStringLiteral("Endless"));
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"),
                                QStringLiteral("while (true) Automation.yield()"));
        program->sequence()->append(statement);
        program->start();
        return program;
    }

    // Deletes every parameter and controller made so far.
    Q_INVOKABLE void clear() { qDeleteAll(children()); }

    // The lines logged from now on, each as "<level>: <text>" (level debug, info, warning,
    // critical), in front of the handler in place; they still reach it.
    Q_INVOKABLE void recordMessages()
    {
        s_recorded.clear();
        // The test library puts its own handler back as each test case starts.
        const QtMessageHandler current = qInstallMessageHandler(recordMessage);
        if (current != recordMessage)
            s_previous = current;
    }
    Q_INVOKABLE QStringList recordedMessages() const { return s_recorded; }

private:
    static void recordMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
    {
        static const char *const levels[] = { "debug", "warning", "critical", "fatal", "info" };
        s_recorded.append(QString::fromLatin1(levels[type]) + QStringLiteral(": ") + message);
        s_previous(type, context, message);
    }

    static inline QStringList s_recorded;
    static inline QtMessageHandler s_previous = nullptr;

    zel::Context *m_context = nullptr;
    zel::ProcessManager *m_programs = nullptr;
};

class EditorSetup : public QObject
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
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new EditorFixture(engine));
    }

private:
    QTemporaryDir m_home;
};
