// Cost of the Bronkhorst parameter database and of the Bronkhorst device's register
// conversions: the first load of the embedded table (once per process, so measured in a
// single iteration, and registered first), a lookup by number (done on every read and write)
// and by name, and the decoding and encoding of one value per register encoding.
#include "../benchfixture.h"
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"

#include <QMetaEnum>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using zel::BhtRecord;
using zel::BronkhorstDatabase;
using zel::BronkhorstDevice;

namespace {

void BM_FirstLoad(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BronkhorstDatabase::count());
}
BENCHMARK(BM_FirstLoad)->Iterations(zel::bench::iterations(1))->Unit(benchmark::kMillisecond);

void BM_FindById(benchmark::State &state)
{
    std::vector<int> ids;
    for (int id = BronkhorstDatabase::firstParamId(); id; id = BronkhorstDatabase::nextParamId(id))
        ids.push_back(id);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&BronkhorstDatabase::find(ids[i]));
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_FindById);

void BM_FindByName(benchmark::State &state)
{
    const QStringList keys = BronkhorstDatabase::paramKeys();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&BronkhorstDatabase::find(keys[i]));
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_FindByName);

// One record per encoding: char, int (scaled), float, long (scaled), string.
struct Sample
{
    int paramId;
    QVariant raw;
};

Sample sample(int index)
{
    switch (index) {
    case BhtRecord::ENC_CHAR:
        return { 12, 22 };
    case BhtRecord::ENC_INT:
        return { 116, 80.0 };
    case BhtRecord::ENC_FLOAT:
        return { 205, 12.5 };
    case BhtRecord::ENC_LONG:
        return { 55, 42.0 };
    default:
        return { 129, QByteArray("ln/min") };
    }
}

void BM_Decode(benchmark::State &state)
{
    const Sample s = sample(int(state.range(0)));
    const BhtRecord &record = BronkhorstDatabase::find(s.paramId);
    std::array<quint16, 8> words {};
    QString error;
    BronkhorstDevice::encode(record, s.raw, words.data(), &error);
    state.SetLabel(
        QMetaEnum::fromType<BhtRecord::FlowbusEncType>().valueToKey(int(record.encType)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BronkhorstDevice::decode(record, words.data()));
}
BENCHMARK(BM_Decode)->DenseRange(0, 4);

void BM_Encode(benchmark::State &state)
{
    const Sample s = sample(int(state.range(0)));
    const BhtRecord &record = BronkhorstDatabase::find(s.paramId);
    std::array<quint16, 8> words {};
    QString error;
    state.SetLabel(
        QMetaEnum::fromType<BhtRecord::FlowbusEncType>().valueToKey(int(record.encType)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BronkhorstDevice::encode(record, s.raw, words.data(), &error));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Encode)->DenseRange(0, 4);

} // namespace
