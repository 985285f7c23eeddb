// Feeds bytes to the table-file reader: the bytes are a persisted table's file while its project
// is read. Besides the sanitizers' findings, a broken promise of the reader aborts the run:
// - every column has a type of the enumeration, and every cell and header shows as a text of
//   bounded length;
// - the table as read, saved and read again, saves the same JSON.

#include "tests/core/tablesupport.h"
#include "zel/serialize/jsoncontext.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

ztest::TableFixture *s_fixture = nullptr;
QString s_path;

void check(bool condition, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_tablefiles: broken promise: %s\n", promise);
    std::abort();
}

QJsonObject projectJson(bool persisted)
{
    return QJsonObject {
        { "name", "Fuzzed" },
        { "model",
          QJsonObject { { "@type", "zel::BasicTableModel" },
                        { "data", QJsonArray { QJsonArray { 1, 2 } } },
                        { "headers", QJsonArray { "a", "b" } },
                        { "persisted", persisted } } },
    };
}

void everythingShows(zel::BasicTable *table)
{
    const QMetaEnum types = QMetaEnum::fromType<zel::DataType::Type>();
    QAbstractItemModel *model = table->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        check(types.valueToKey(table->tableColumns().at(c)->type()) != nullptr,
              "column types are of the enumeration");
        check(model->headerData(c, Qt::Horizontal).toString().size() < (1 << 20),
              "headers show as bounded texts");
        for (int r = 0; r < model->rowCount(); ++r)
            check(model->index(r, c).data().toString().size() < (1 << 20),
                  "cells show as bounded texts");
    }
}

QJsonObject saved(zel::BasicTable *table)
{
    zel::JsonContext context(&s_fixture->factories);
    return context.toJson(table->basicModel()).toObject();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The per-user folders of the run lie in a temporary home, never the real one.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    // Warnings of the reader are expected for most inputs; printing them only slows the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    s_fixture = new ztest::TableFixture;
    auto table = s_fixture->makeTable(QStringLiteral("Fuzzed"), {});
    s_path = table->basicModel()->tableFilePath();
    check(!s_path.isEmpty(), "the table has a table file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    auto table = std::make_unique<zel::BasicTable>(nullptr, &s_fixture->context);
    {
        zel::JsonContext context(&s_fixture->factories);
        context.fromJson(table.get(), projectJson(true));
    }
    everythingShows(table.get());

    // Read again from what it saves, as a table of no file.
    QJsonObject first = saved(table.get());
    first.insert(QStringLiteral("persisted"), false);
    table.reset();
    auto again = std::make_unique<zel::BasicTable>(nullptr, &s_fixture->context);
    {
        zel::JsonContext context(&s_fixture->factories);
        QJsonObject json = projectJson(false);
        json.insert(QStringLiteral("model"), first);
        context.fromJson(again.get(), json);
    }
    check(saved(again.get()) == first, "a table read from its own JSON saves the same JSON");
    again.reset();
    QCoreApplication::processEvents();
    return 0;
}
