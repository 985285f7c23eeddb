// Highlighting one 100-character block of a script against a context of 10,000 parameters, a
// third of whose words name a parameter.

#include "app/components/scripthighlighter.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/core/units/units.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_HighlightBlock(benchmark::State &state)
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, nullptr, nullptr };
    // Declared after the context, so the parameters are destroyed before the context they were
    // created with.
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    for (int i = 0; i < state.range(0); ++i) {
        auto parameter = std::make_unique<zel::Parameter>(&context);
        parameter->setName(QStringLiteral("Param%1").arg(i));
        // Only even-numbered parameters are given a colour here, so the text meets both kinds:
        // Param12 and Param9000 are set red, while Param4711 and Param3 stay as created.
        if (i % 2 == 0) {
            auto *gui = qobject_cast<zel::ParamGuiData *>(
                    parameter->createComponent(zel::Parameter::CID_Gui));
            gui->setColor(Qt::red);
        }
        parameters.push_back(std::move(parameter));
    }
    const QString text = QStringLiteral("Param12 * 2 + max(Param4711, value) / NOW - Param9000 "
                                        "+ offset * Param3 - abs(rate) + count + 1.5 * 9");
    // The literal has 101 characters; the cut drops the final 9 and leaves one block of exactly
    // 100.
    QTextDocument document(text.left(100));
    ScriptHighlighter highlighter(&context);
    highlighter.setDocument(&document);
    const QTextBlock block = document.firstBlock();
    for (auto _ : state)
        highlighter.rehighlightBlock(block);
    // Checks the formats left by the last pass: one range each for Param12, Param4711, NOW,
    // Param9000 and Param3. Param9000 exists only from 9001 parameters up, so a smaller argument
    // would trip this check.
    if (block.layout()->formats().size() != 5)
        state.SkipWithError("the parameters and NOW were not all formatted");
}
BENCHMARK(BM_HighlightBlock)->Arg(10000)->ArgName("parameters")->Unit(benchmark::kMicrosecond);

} // namespace
