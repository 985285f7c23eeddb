// Cost of recording into and replaying a ZelHistory: the recording check every recorded setter
// makes, a setter whose change merges after walking mergeable runs of several lengths, a record
// appended without a merge, and undoing one cluster of 1000 records.

#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zelobject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class Node : public zel::ZelObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount)

public:
    Node(QObject *parent, zel::ZelHistory *history)
        : zel::ZelObject(parent, history)
    {
    }

    int count() const { return m_count; }
    void setCount(int count)
    {
        if (count == m_count)
            return;
        recordChange<Node, "count">(m_count, count);
        m_count = count;
    }
    // A change recorded without merging.
    void setCountUnmerged(int count)
    {
        recordChange<Node, "count">(m_count, count, false);
        m_count = count;
    }

private:
    int m_count = 0;
};

void recordingHistory(benchmark::State &state)
{
    zel::ZelHistory history;
    Node node(nullptr, &history);
    for (auto _ : state)
        benchmark::DoNotOptimize(node.recordingHistory());
}
BENCHMARK(recordingHistory);

// The edited node's record stands at the start of a mergeable run of `range(0)` records in the
// current cluster, so each setter call walks the whole run before it merges.
void setterWithMerge(benchmark::State &state)
{
    const auto runLength = int(state.range(0));
    zel::ZelHistory history;
    std::vector<std::unique_ptr<Node>> others;
    Node node(nullptr, &history);
    zel::ZelHistory::ClusterGuard guard(&history);
    node.setCount(1);
    for (int i = 1; i < runLength; ++i) {
        others.push_back(std::make_unique<Node>(nullptr, &history));
        others.back()->setCount(1);
    }
    int value = 2;
    for (auto _ : state)
        node.setCount(value++);
    if (history.records().size() != runLength)
        state.SkipWithError("the run did not stay as long as asked");
}
BENCHMARK(setterWithMerge)->Arg(1)->Arg(100)->Arg(1000);

void recordWithoutMerge(benchmark::State &state)
{
    zel::ZelHistory history;
    Node node(nullptr, &history);
    int value = 0;
    for (auto _ : state)
        node.setCountUnmerged(++value);
}
BENCHMARK(recordWithoutMerge);

// Undo of one cluster of 1000 property changes; each iteration redoes it untimed.
void rewindCluster1000(benchmark::State &state)
{
    zel::ZelHistory history;
    Node node(nullptr, &history);
    {
        zel::ZelHistory::ClusterGuard guard(&history);
        for (int i = 1; i <= 1000; ++i)
            node.setCountUnmerged(i);
    }
    for (auto _ : state) {
        history.rewindCluster();
        state.PauseTiming();
        history.forwardCluster();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(rewindCluster1000)->Unit(benchmark::kMicrosecond);

} // namespace

#include "bench_history.moc"
