#pragma once

// The real collaborators of the value-editor tests. Every test engine gets the Context
// singleton of zel.core and a `fixture` context property that makes parameters (named, with a
// value and a unit in their GUI data), controllers over them (plain, a software PID device, a
// modular controller), a dummy device whose parameters are written and polled through its
// poller, the time base's test clock, and a program that runs until it is stopped (automatic
// mode). What it makes belongs to it; the fixture sits on the engine's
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
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/drivers/soft/dummydevice.h"
#include "zel/drivers/soft/hysteresisswitch.h"
#include "zel/drivers/soft/modularcontroller.h"
#include "zel/drivers/soft/softpid.h"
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

    // A software PID loop from `input` to `output`; its own setpoint parameter is named `name`.
    Q_INVOKABLE QObject *softPid(zel::Parameter *input, zel::Parameter *output,
                                 const QString &name = QStringLiteral("PidSp"))
    {
        auto *pid = new zel::SoftPIDController(this, m_context);
        pid->setpoint()->setName(name);
        pid->controller()->setInput(input);
        pid->controller()->setOutput(output);
        return pid;
    }

    // A controller of the derived class that drivers build (counts as no known class).
    Q_INVOKABLE zel::Controller *modularController(zel::Parameter *input, zel::Parameter *output,
                                                   zel::Parameter *setpoint)
    {
        auto *controller = new zel::ModularController(this, m_context);
        controller->setInput(input);
        controller->setOutput(output);
        controller->setSetpoint(setpoint);
        return controller;
    }

    // A hysteresis switch following `input`; its built-in controller is its `controller`.
    Q_INVOKABLE QObject *hysteresisSwitch(zel::Parameter *input)
    {
        auto *device = new zel::HysteresisSwitch(this, m_context);
        device->controller()->setSetpoint(input);
        return device;
    }

    // A controller with batch control switched on, as a device that counts a batch does it,
    // over `accumulator` and its `limit`.
    Q_INVOKABLE zel::Controller *batchController(zel::Parameter *input, zel::Parameter *output,
                                                 zel::Parameter *setpoint,
                                                 zel::Parameter *accumulator,
                                                 zel::Parameter *limit)
    {
        zel::Controller *controller = this->controller(input, output, setpoint);
        controller->setAccumulator(accumulator);
        controller->setAccumulatorLimit(limit);
        controller->setBatchControlEnabled(true);
        return controller;
    }

    // What the owning device reports when its batch reaches (or leaves) the limit.
    Q_INVOKABLE void setBatchLimitReached(zel::Controller *controller, bool reached)
    {
        controller->setBatchLimitReached(reached);
    }

    // Deletes one object the fixture made (a parameter, controller or device).
    Q_INVOKABLE void destroyObject(QObject *object) { delete object; }

    // Gives `parameter` an enumeration from a table with one column per field and the rows
    // (each a list of cells), listing `keyField` as keys and `valueField` as texts.
    Q_INVOKABLE zel::EnumComponent *enumeration(zel::Parameter *parameter, const QStringList &fields,
                                                const QVariantList &rows,
                                                const QString &keyField,
                                                const QString &valueField)
    {
        auto *table = new zel::BasicTable(this, m_context);
        table->setName(QStringLiteral("Table%1").arg(++m_tables));
        table->basicModel()->insertColumns(0, int(fields.size()));
        for (int i = 0; i < fields.size(); ++i)
            table->tableColumns().at(i)->setName(fields.at(i));
        for (const QVariant &row : rows)
            table->insert(row.toList());
        auto *component = qobject_cast<zel::EnumComponent *>(
                parameter->createComponent(zel::Parameter::CID_Enum));
        component->setKeyField(keyField);
        component->setValueField(valueField);
        component->setTable(table);
        return component;
    }

    // A device without hardware: its parameters "dummy1", "actuator", "sensor" and "sine" are
    // written and read through its own poller (see tick()).
    Q_INVOKABLE QObject *dummyDevice() { return new zel::DummyDevice(this, m_context); }

    // Every later reading of the time base gives `seconds` (since the epoch) until the next
    // call; the test clock goes again with clear().
    Q_INVOKABLE void setClock(double seconds)
    {
        s_clock = seconds;
        zel::TimeBase::setTestClock([] { return s_clock; });
    }
    // Moves the test clock on by `seconds`.
    Q_INVOKABLE void advanceClock(double seconds) { setClock(s_clock + seconds); }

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

    // Deletes every parameter, controller and device made so far and gives the time base its
    // own clock back.
    Q_INVOKABLE void clear()
    {
        qDeleteAll(children());
        zel::TimeBase::resetTestClock();
    }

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

    int m_tables = 0;
    static inline double s_clock = 0;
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
