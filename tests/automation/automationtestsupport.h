#pragma once

// A program-like document for the statement tests: a history with its factory registry, which
// makes statements and sequences inside that history, and a top-level sequence. Statements are
// read into it the way a paste or a program file brings them, so that their creation is
// recorded. The test clock drives the history's clusters.

#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace automationtest {

// Atomic: program runs' watchdog thread reads the clock too.
inline std::atomic<double> g_time { 1000.0 };

// Sets the clock the history reads; a step of more than half a second starts a new cluster.
inline void setTime(double seconds)
{
    g_time = seconds;
    zel::TimeBase::setTestClock([] { return g_time.load(); });
}

inline void nextCluster()
{
    setTime(g_time.load() + 10.0);
}

inline QJsonValue parseJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "parseJson", text.constData());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

struct ProgramDocument
{
    ProgramDocument()
    {
        registry.registerDefaultFactory<zel::Statement, zel::ZelHistory *>(&history);
        registry.registerDefaultFactory<zel::Sequence, zel::ZelHistory *>(&history);
        history.setFactoryRegistry(&registry);
        root = new zel::Sequence(nullptr, &history);
    }
    ~ProgramDocument() { delete root; }

    // Reads one statement (JSON text) as data of `version` and appends it to the top level.
    zel::Statement *append(const QByteArray &json,
                           int version = zel::JsonContext::CurrentJsonVersion)
    {
        zel::JsonContext context(&registry);
        context.setJsonVersion(version);
        auto *statement = qobject_cast<zel::Statement *>(
            context.constructFromJson(QStringLiteral("zel::Statement"), parseJson(json), root));
        root->append(statement);
        return statement;
    }

    QJsonObject write(QObject *object)
    {
        zel::JsonContext context(&registry);
        return context.toJson(object).toObject();
    }

    zel::ObjectFactoryRegistry registry;
    zel::ZelHistory history;
    zel::Sequence *root = nullptr;
};

} // namespace automationtest
