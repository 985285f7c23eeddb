// Decoding cost of the bulk-read instruments' registers: a Jumo digiLine float (low word first,
// 1.0e37 and above read as NaN) through the driver's converter, as the bulk mapper calls it
// once per parameter of a block, and the bare float decode for comparison.
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/click/clickplc.h"
#include "zel/drivers/jumo/jumodigiline.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace {

struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

std::array<quint16, 2> lowWordFirst(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return { quint16(bits & 0xFFFF), quint16(bits >> 16) };
}

// Alternates a reading with the sensor's "no reading" mark, so both branches are taken.
const std::array<std::array<quint16, 2>, 2> Readings { lowWordFirst(7.25f), { 0xBDC2, 0x7CF0 } };

void BM_DigilineFloatThroughConverter(benchmark::State &state)
{
    Fixture fixture;
    zel::JumoDigiLinePH device(nullptr, &fixture.context);
    zel::Parameter *p = device.parm(QStringLiteral("COMP_PH"), true);
    zel::DigilineMbConverter *converter = zel::JumoDigiLineBase::converter();
    std::size_t i = 0;
    for (auto _ : state) {
        QVariant value = converter->decode(p, Readings[i++ & 1].data());
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DigilineFloatThroughConverter);

void BM_DigilineFloatBare(benchmark::State &state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        double value = zel::DigilineMbConverter::decodeFloat(Readings[i++ & 1].data());
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DigilineFloatBare);

// A Click address list of 10,000 points (bits and floats, inputs and outputs) read into the
// driver's points; alternating two texts, so every iteration parses.
void BM_ClickConfigParse(benchmark::State &state)
{
    static const char *const Types[] = { "Input(X)", "Output(Y)", "Input(DF)", "Output(DF)" };
    std::array<QString, 2> texts;
    for (int t = 0; t < 2; ++t) {
        texts[size_t(t)] = QStringLiteral(
            "Seq,Address,Data Type,Nickname,Initial,Modbus Address,Retentive,a,b,c,d\n");
        for (int i = 0; i < 10000; ++i)
            texts[size_t(t)] += QStringLiteral("%1,X%1,%2,Point_%3_%1,,%4h,No,,,,Comment\n")
                                    .arg(i)
                                    .arg(QLatin1String(Types[i % 4]))
                                    .arg(t)
                                    .arg(i, 4, 16, QLatin1Char('0'));
    }
    Fixture fixture;
    zel::ClickPLC plc(nullptr, &fixture.context);
    std::size_t i = 0;
    for (auto _ : state) {
        plc.setConfig(texts[i++ & 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClickConfigParse)->Unit(benchmark::kMillisecond);

} // namespace
