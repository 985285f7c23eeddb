#pragma once

// The process manager singleton of a private QML engine, with the singletons it needs, and
// helpers that fill a program with EVAL statements.

#include "zel/automation/processmanager.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/zelconfig/corefactories.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace programtest {

struct Programs
{
    Programs()
    {
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.serialize\nimport zel.core\n"
                         "import zel.automation\nQtObject {}",
                         QUrl());
        delete importer.create();
        manager = zel::QmlSingletonStack::get(&engine)->instance<zel::ProcessManager>(
                "zel.automation", "Programs");
        // Programs, triggers and their arguments are read from JSON as the program does.
        zel::registerCoreObjectFactoriesFromEngine(&engine, nullptr);
    }

    // A new listed program named `name` whose statements are EVALs of `scripts`.
    zel::Program *program(const QString &name, const QStringList &scripts = {})
    {
        zel::Program *p = manager->newProgram();
        p->setName(name);
        for (const QString &script : scripts)
            addEval(p, script);
        return p;
    }

    static zel::Statement *addEval(zel::Program *p, const QString &script)
    {
        auto *statement = new zel::Statement(p->sequence(), p->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"), script);
        p->sequence()->append(statement);
        return statement;
    }

    QQmlEngine engine;
    zel::ProcessManager *manager = nullptr;
};

} // namespace programtest
