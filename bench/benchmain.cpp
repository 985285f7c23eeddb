// The one main of every benchmark program.

#include "benchfixture.h"

#include <QCoreApplication>
#ifdef ZEL_BENCH_GUI
#include <QGuiApplication>
#endif

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<std::shared_ptr<void>> &fixtures()
{
    static std::vector<std::shared_ptr<void>> kept;
    return kept;
}

} // namespace

void zel::bench::keepUntilEnd(std::shared_ptr<void> fixture)
{
    fixtures().push_back(std::move(fixture));
}

int main(int argc, char **argv)
{
    // Benchmarks that load the program's QML modules find them in this build, as the tests do
    // through CTest, unless the caller points elsewhere.
    if (qEnvironmentVariableIsEmpty("QML_IMPORT_PATH"))
        qputenv("QML_IMPORT_PATH", ZEL_BENCH_QML_DIR);
    // The time base and the parameters post their cache-clearing calls to the main thread's
    // event loop: an application object must exist while the benchmarks run.
#ifdef ZEL_BENCH_GUI
    // Fonts and painting need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The last made may use the ones made before it.
    while (!fixtures().empty())
        fixtures().pop_back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::Shutdown();
    return 0;
}
