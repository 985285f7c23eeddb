#pragma once

// Programs of a private QML engine with named parameters of the same Context, and helpers
// that run a program to its end or until it waits.

#include "../eventtestsupport.h"

#include "zel/automation/sautomation.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/timebase.h"

#include <memory>
#include <vector>

namespace sautomationtest {

struct Rig
{
    ~Rig()
    {
        for (zel::Program *p : started)
            if (p && p->running())
                p->stop(QStringLiteral("end of test"));
        parameters.clear();
    }

    zel::Program *program(const QString &name, const QStringList &scripts)
    {
        return programs.program(name, scripts);
    }

    zel::Parameter *parameter(const QString &name, const QVariant &value = 0)
    {
        parameters.push_back(std::make_unique<zel::Parameter>(programs.manager->context()));
        zel::Parameter *p = parameters.back().get();
        p->setName(name);
        p->setValueInternal(value, zel::TimeBase::now());
        return p;
    }

    zel::UserThread *start(zel::Program *p, const QVariantMap &environment = {})
    {
        started.append(p);
        return eventtest::start(p, environment);
    }

    zel::ProgramResult runToEnd(zel::Program *p) { return eventtest::runToEnd(p); }

    programtest::Programs programs;
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    QList<QPointer<zel::Program>> started;
};

} // namespace sautomationtest

#include "zel/automation/asyncprocedurecall.h"
#include "zel/automation/processmanager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace sautomationtest {

// Answers the calls of program runs as the automation and dashboard tabs do: each call is
// recorded and answered, on the next pass of the event loop, with the next queued answer; a
// call without a queued answer stays open.
struct UserInterface
{
    explicit UserInterface(zel::ProcessManager *manager)
    {
        QObject::connect(manager, &zel::ProcessManager::runAsyncProcedureCall, &context,
                         [this](zel::AsyncProcedureCall *call) {
                             calls.append(call->arguments().toObject());
                             if (answers.isEmpty()) {
                                 open.append(call);
                                 return;
                             }
                             const QJsonValue answer = answers.takeFirst();
                             QPointer<zel::AsyncProcedureCall> guard(call);
                             QMetaObject::invokeMethod(
                                 &context,
                                 [guard, answer] {
                                     if (guard) {
                                         guard->setResult(answer);
                                         emit guard->finished();
                                     }
                                 },
                                 Qt::QueuedConnection);
                         });
    }

    QObject context;
    QList<QJsonObject> calls;
    QList<QJsonValue> answers;
    QList<QPointer<zel::AsyncProcedureCall>> open;
};

} // namespace sautomationtest
