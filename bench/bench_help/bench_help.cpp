/*
 * Times how long the QML help generator takes to build one page, for two classes picked by the
 * benchmark argument. The engine and the small QML object that calls the generator are set up
 * once, outside the timed loop, and shared by both runs. Only the length of the returned text is
 * kept: zero is reported as an error, and the last length becomes the chars counter.
 */
#include "../benchfixture.h"
#include "../../tests/app/shellenginesupport.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The engine as the program prepares it, and one object that asks the help page generator for
// a page; HOME points into a temporary folder.
struct Generator
{
    Generator()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        ztest::prepareEngineAsTheProgram(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml
import doc.help
QtObject {
    function page(type) { return MarkdownGenerator.generateMarkdown(type) }
}
)",
                          QUrl());
        object.reset(component.create());
        if (!object)
            qFatal("%s", qPrintable(component.errorString()));
    }

    qsizetype page(const QString &type)
    {
        QVariant text;
        // An untyped QML function takes and returns QVariant, so both arguments must use that
        // type. If the call fails, text stays invalid and the size is 0.
        QMetaObject::invokeMethod(object.get(), "page", Q_RETURN_ARG(QVariant, text),
                                  Q_ARG(QVariant, type));
        return text.toString().size();
    }

    // Declared first so that it is destroyed last: object goes before its engine, and the folder
    // after both.
    QTemporaryDir home;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
};

Generator &generator()
{
    static Generator &g = zel::bench::fixture<Generator>();
    return g;
}

void BM_HelpPage(benchmark::State &state)
{
    Generator &g = generator();
    const QString type = state.range(0) == 0 ? QStringLiteral("zel::SoftPIDController")
                                             : QStringLiteral("zel::HysteresisSwitch");
    qsizetype size = 0;
    for (auto _ : state) {
        size = g.page(type);
        if (size == 0)
            state.SkipWithError("empty page");
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_HelpPage)->Arg(0)->Arg(1)->ArgName("softpid0_hysteresis1")
        ->Unit(benchmark::kMillisecond);

} // namespace
