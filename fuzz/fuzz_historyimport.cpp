// Feeds bytes to the history readers: once as a CSV history log imported into the parameters'
// histories, once as a JSON series file loaded into them. Besides the sanitizers' findings, a
// broken promise of the readers aborts the run:
// - every history holds finite times in order after a read;
// - a series the JSON reader refuses is left as it was;
// - what is read, exported as a series file and read again, is the same series.

#include "fuzzsupport.h"

#include "tests/core/scripttestsupport.h"
#include "zel/core/param/paramguidata.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/objectlistmodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using zel::HistoryComponent;
using zel::Parameter;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    stest::ScriptFixture scripts;
    zel::HistoryManager manager { nullptr, &scripts.context };
    // Parameters a series file may name; "a" has a unit, so that CSV columns convert.
    std::vector<std::unique_ptr<Parameter>> named;
};

Fixture *s_fixture = nullptr;

void check(bool condition, const char *promise)
{
    fuzz::check(condition, "fuzz_historyimport", promise);
}

HistoryComponent *historyOf(Parameter *parameter)
{
    return qobject_cast<HistoryComponent *>(
        parameter->getOrCreateComponent(Parameter::CID_History));
}

struct Series
{
    std::vector<double> times;
    std::vector<double> values;
};

Series seriesOf(Parameter *parameter)
{
    const HistoryComponent *history = historyOf(parameter);
    return { history->times(), history->values() };
}

bool same(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return x == y || (std::isnan(x) && std::isnan(y));
           });
}

bool same(const Series &a, const Series &b)
{
    return same(a.times, b.times) && same(a.values, b.values);
}

void inOrder(Parameter *parameter)
{
    const HistoryComponent *history = historyOf(parameter);
    const std::vector<double> &times = history->times();
    check(times.size() == history->values().size(), "a history has one value per time");
    check(std::all_of(times.begin(), times.end(), [](double t) { return std::isfinite(t); }),
          "a history holds finite times");
    check(std::is_sorted(times.begin(), times.end()), "a history holds its times in order");
}

// Exported and read back into emptied histories, every series comes back as it was.
void roundTrip(const QList<Parameter *> &parameters)
{
    std::vector<Series> before;
    for (Parameter *parameter : parameters)
        before.push_back(seriesOf(parameter));
    const QString path = s_fixture->dir.filePath(QStringLiteral("export.json"));
    s_fixture->manager.saveSampleDataJson(path, parameters);
    for (Parameter *parameter : parameters)
        historyOf(parameter)->clear();
    s_fixture->manager.loadSampleDataJson(path, parameters);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        // The series of a broken promise, for whoever reads the finding.
        if (!same(seriesOf(parameters.at(i)), before.at(size_t(i)))) {
            const auto print = [](const char *what, const Series &series) {
                std::fprintf(stderr, "%s:", what);
                for (size_t k = 0; k < series.times.size(); ++k)
                    std::fprintf(stderr, " (%.17g, %.17g)", series.times[k], series.values[k]);
                std::fprintf(stderr, "\n");
            };
            std::fprintf(stderr, "series of %s\n", qPrintable(parameters.at(i)->name()));
            print("exported", before.at(size_t(i)));
            print("read back", seriesOf(parameters.at(i)));
        }
        check(same(seriesOf(parameters.at(i)), before.at(size_t(i))),
              "an exported series reads back as it was");
    }
}

std::vector<double> numbers(const QJsonArray &array)
{
    std::vector<double> result;
    for (const QJsonValue &element : array)
        result.push_back(element.isDouble() ? element.toDouble() : std::nan(""));
    return result;
}

// The series a series file's entry gives a history that holds `kept`: the entry's arrays where
// they are equally long and the times finite numbers in order, else what it held.
Series fromFile(const QJsonValue &entry, const Series &kept)
{
    const QJsonObject object = entry.toObject();
    if (object.isEmpty() || !object.value(QStringLiteral("times")).isArray()
        || !object.value(QStringLiteral("values")).isArray())
        return kept;
    Series read { numbers(object.value(QStringLiteral("times")).toArray()),
                  numbers(object.value(QStringLiteral("values")).toArray()) };
    if (read.times.size() != read.values.size()
        || !std::all_of(read.times.begin(), read.times.end(),
                        [](double t) { return std::isfinite(t); })
        || !std::is_sorted(read.times.begin(), read.times.end()))
        return kept;
    return read;
}

void resetNamed()
{
    for (const auto &parameter : s_fixture->named) {
        HistoryComponent *history = historyOf(parameter.get());
        history->clear();
        history->append(5.0, 99.0);
        history->append(6.0, 98.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    stest::setTime(1.0);
    s_fixture = new Fixture;
    s_fixture->manager.setLoggingPath(s_fixture->dir.path());
    for (const char *name : { "a", "b", "Temperature" }) {
        s_fixture->named.push_back(s_fixture->scripts.parameter(QString::fromLatin1(name), 0));
    }
    s_fixture->named.front()->guiData()->setUnit(QStringLiteral("bar"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = s_fixture->dir.filePath(QStringLiteral("input"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    QList<Parameter *> named;
    for (const auto &parameter : s_fixture->named)
        named.append(parameter.get());

    // As a CSV log: the parameters it names, made where missing, get its series.
    resetNamed();
    {
        zel::ObjectListModel deviceTree;
        deviceTree.setObjectOwnership(true);
        s_fixture->manager.importCsv(input, &deviceTree);
        QList<Parameter *> parameters = named;
        for (int i = 0; i < deviceTree.length(); ++i) {
            auto *parameter = qobject_cast<Parameter *>(deviceTree.get(i));
            check(parameter != nullptr, "the import appends parameters");
            parameters.append(parameter);
        }
        for (Parameter *parameter : parameters)
            inOrder(parameter);
        roundTrip(parameters);
    }

    // As a JSON series file: a series is replaced by a sound entry of the file and otherwise
    // left as it was.
    resetNamed();
    const QJsonObject file
        = QJsonDocument::fromJson(
              QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
              .object();
    std::vector<Series> expected;
    for (Parameter *parameter : named)
        expected.push_back(fromFile(file.value(parameter->name()), seriesOf(parameter)));
    s_fixture->manager.loadSampleDataJson(input, named);
    for (qsizetype i = 0; i < named.size(); ++i) {
        inOrder(named.at(i));
        check(same(seriesOf(named.at(i)), expected.at(size_t(i))),
              "a series is replaced by a sound entry, else left as it was");
    }
    roundTrip(named);
    QCoreApplication::processEvents();
    return 0;
}
