// Feeds bytes to the CSV reader: the parser itself, and a table import. Besides the sanitizers'
// findings, a broken promise of the reader aborts the run:
// - the texts of every record, written back by the CSV writer, read back as the same texts;
// - a table read from the bytes, exported and imported again, has the same columns and cells
//   (numbers by value, everything else as the same text).

#include "tests/core/tablesupport.h"
#include "zel/core/tables/csvparser.h"
#include "zel/math/math_utils.h"
#include "zel/utils/csvwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t MaxTableInput = 4096;

QTemporaryDir *s_dir = nullptr;
ztest::TableFixture *s_fixture = nullptr;

void check(bool condition, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_csv: broken promise: %s\n", promise);
    std::abort();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

bool isNumber(const QVariant &value)
{
    return zel::isNumericVariant(value);
}

bool sameCell(const QVariant &a, const QVariant &b)
{
    // A double written as "5" comes back as the int 5: numbers compare by value.
    if (isNumber(a) || isNumber(b)) {
        if (!isNumber(a) || !isNumber(b))
            return false;
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.typeId() == b.typeId() && a.toString() == b.toString();
}

void writtenTextsReadBack(const QList<zel::CsvRecord> &records)
{
    QString text;
    QList<zel::CsvRecord> expected;
    for (const zel::CsvRecord &record : records) {
        QVariantList row;
        zel::CsvRecord quoted;
        for (const zel::CsvField &field : record) {
            row.append(field.text);
            quoted.append({ field.text, true });
        }
        text += zel::CsvWriter::formatRow(row, QStringLiteral(",")) + QLatin1Char('\n');
        expected.append(quoted);
    }
    check(zel::parseCsvRecords(text) == expected, "written texts read back as written");
}

void tableSurvivesExport(const QByteArray &bytes)
{
    const QString in = s_dir->filePath(QStringLiteral("in.csv"));
    const QString out = s_dir->filePath(QStringLiteral("out.csv"));
    if (!writeFile(in, bytes))
        return;
    auto first = s_fixture->makeTable(QStringLiteral("First"), {});
    first->importCsv(in, {});
    first->exportCsv(out, {});
    auto second = s_fixture->makeTable(QStringLiteral("Second"), {});
    second->importCsv(out, {});

    check(first->fields() == second->fields(), "columns survive an export");
    const QList<zel::TableColumn *> a = first->tableColumns();
    const QList<zel::TableColumn *> b = second->tableColumns();
    for (qsizetype c = 0; c < a.size(); ++c)
        check(a.at(c)->unit() == b.at(c)->unit(), "units survive an export");
    const QList<QVariantList> rowsA = first->rows();
    const QList<QVariantList> rowsB = second->rows();
    check(rowsA.size() == rowsB.size(), "the row count survives an export");
    for (qsizetype r = 0; r < rowsA.size(); ++r) {
        check(rowsA.at(r).size() == rowsB.at(r).size(), "row lengths survive an export");
        for (qsizetype c = 0; c < rowsA.at(r).size(); ++c)
            check(sameCell(rowsA.at(r).at(c), rowsB.at(r).at(c)), "cells survive an export");
    }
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
    s_dir = new QTemporaryDir;
    s_fixture = new ztest::TableFixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QList<zel::CsvRecord> records = zel::parseCsvRecords(decoder(bytes));
    writtenTextsReadBack(records);
    // A table costs an object per column: large inputs would keep the run at a few a second.
    if (size <= MaxTableInput)
        tableSurvivesExport(bytes);
    QCoreApplication::processEvents();
    return 0;
}
