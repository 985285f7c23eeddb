#pragma once

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <memory>

namespace ztest {

// One instance of the network layer as the main program assembles it: an object registry, the
// Net over it, a parameter context, a process manager, and a model of parameters and one
// automation program. Its handlers answer "model_req" with the model written by a JSON context
// (so the data carries the objects' ids) and rebuild the model from "model_update", registering
// the same ids. The registry is this instance's, so two instances need two processes or at
// least two NetHosts.
class NetHost : public QObject
{
    Q_OBJECT

public:
    NetHost();
    ~NetHost() override;

    // Flow 1.5, Level 20, Valve "closed", Mode [1, 2] and the program Dosing with the arguments
    // a and b: it prints "<a>/<b>", waits until skipped, prints "skipped" and runs on until
    // stopped. With `withSwitch` also Pump false (after Mode), a parameter that views show as
    // a switch.
    void buildFixture(bool withSwitch = false);

    QJsonObject model();
    void loadModel(const QJsonObject &model);

    zel::Parameter *parameter(const QString &name) const;
    zel::Program *program(const QString &name) const;
    QList<zel::Parameter *> parameters() const;

    zel::NameRegistry names;
    zel::JsonObjectRegistry registry {nullptr, &names};
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net {nullptr, &registry};
    zel::Context context {nullptr, &names, &factories, nullptr, &persistence, &net};
    zel::HistoryManager history {nullptr, &context};
    zel::ProcessManager programs {nullptr, &context, &history, &names};

signals:
    void modelLoaded();

private:
    zel::Parameter *addParameter(const QString &name, const QVariant &value);

    std::unique_ptr<QObject> m_tree;
};

} // namespace ztest
