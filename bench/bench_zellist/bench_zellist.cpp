// Cost of ZelList edits on a list of 10k entries: an insertion and a removal in the middle,
// both recorded, and the undo and redo of such an insertion.

#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Entries = 10000;

void fill(zel::ZelList &list, QObject *pool)
{
    QList<QObject *> objects;
    objects.reserve(Entries);
    for (int i = 0; i < Entries; ++i)
        objects.append(new QObject(pool));
    list.replaceAll(objects);
}

void insertRemove10k(benchmark::State &state)
{
    QObject pool;
    zel::ZelHistory history;
    zel::ZelList list(nullptr, &history);
    fill(list, &pool);
    QObject extra(&pool);
    for (auto _ : state) {
        list.insert(Entries / 2, &extra);
        list.remove(Entries / 2);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(insertRemove10k);

void undoRedoInsert10k(benchmark::State &state)
{
    QObject pool;
    zel::ZelHistory history;
    zel::ZelList list(nullptr, &history);
    fill(list, &pool);
    QObject extra(&pool);
    list.insert(Entries / 2, &extra);
    for (auto _ : state) {
        history.rewind();
        history.forward();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(undoRedoInsert10k);

} // namespace
