// One picture per component class: each variant in a row, each state and turn in a column,
// lit and dark, drawn by the real views in a real window.

#include "../flowsheettestsupport.h"
#include "../flowsheetviewfixture.h"
#include "../../support/frameswaps.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"

#include <QDir>
#include <QTest>

#include <memory>

class tst_SymbolGallery : public QObject
{
    Q_OBJECT

private slots:
    void gallery_data();
    void gallery();
};

void tst_SymbolGallery::gallery_data()
{
    QTest::addColumn<QString>("className");
    for (const QString &className : ztest::componentClasses())
        QTest::newRow(qPrintable(className)) << className;
}

void tst_SymbolGallery::gallery()
{
    QFETCH(QString, className);

    // These classes are drawn in all four turns, the others only in turn 0. One variant of a
    // vessel thus takes 4 turns x 3 states x 2 = 24 symbols, one of a pump 1 x 2 x 2 = 4.
    const bool turns = className.startsWith(u"Vessel") || className == u"Valve"
            || className == u"Mixer";
    const QList<double> states = className.startsWith(u"Vessel") ? QList<double> { 0, 50, 100 }
                                                                  : QList<double> { 0, 1 };
    ManualClock clock;
    zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    FlowSheetFixture f;
    // The symbols are handed raw pointers, so this list keeps the parameters alive while they are
    // in use.
    QList<std::shared_ptr<zel::Parameter>> parameters;
    for (double state : states) {
        auto parameter = std::make_shared<zel::Parameter>(nullptr, &context);
        clock.advance(1);
        parameter->assignValue(state, zel::Parameter::WfUpdateValue);
        parameters.append(parameter);
    }

    QStringList variants;
    QList<Symbol *> litSymbols;
    int x = 20;
    int y = 20;
    int rowHeight = 0;
    // The loop has no end condition because the variants are known only once the first symbol
    // exists. Pass 0 therefore always runs: a class without variants stops after it, and one with
    // three variants stops at v = 3.
    for (int v = 0;; ++v) {
        if (v > 0 && v >= variants.size())
            break;
        for (int turn = 0; turn < (turns ? 4 : 1); ++turn) {
            for (const auto &parameter : parameters) {
                for (bool lit : { false, true }) {
                    auto *symbol = new Symbol(f.page, f.page->history(), className, QPoint(x, y),
                                              SheetSpaceElement::TopLeft);
                    f.page->allSymbols()->append(symbol);
                    if (variants.isEmpty())
                        variants = symbol->variants();
                    if (v < variants.size())
                        symbol->setCurrentVariant(variants.at(v));
                    symbol->setRotation(Angles::Angle(turn));
                    symbol->setControlParameter(parameter.get());
                    symbol->updateComponentState();
                    if (lit)
                        litSymbols.append(symbol);
                    // The longer side is reserved in both directions, so a symbol turned on its
                    // side still fits its cell. Symbols smaller than 20 count as 20.
                    const int extent = qMax(qMax(symbol->width(), symbol->height()), 20);
                    x += extent + 30;
                    rowHeight = qMax(rowHeight, extent);
                    // The wrap comes after placing, so a symbol may still start at x = 1450. With
                    // an extent of 80 the step is 110: the fourteenth symbol starts at 20 + 13 x
                    // 110 = 1450 and ends at 1530, inside the window's width of 1600.
                    if (x > 1450) {
                        x = 20;
                        y += rowHeight + 30;
                        rowHeight = 0;
                    }
                }
            }
        }
        // Starts the next variant on a row of its own. If the last symbol has just wrapped, x is
        // 20 again and a second advance would only leave a gap.
        if (x > 20) {
            x = 20;
            y += rowHeight + 30;
            rowHeight = 0;
        }
    }

    // The page's flow pass, posted when the states were bound, clears the areas; light them
    // after it.
    runPostedWork();
    for (Symbol *symbol : litSymbols) {
        for (int i = 0; i < symbol->activeArea().size(); ++i)
            symbol->setActiveArea(i, true);
    }

    QQmlEngine engine;
    // Built after all symbols are on the page; the comparison below checks that each of them got a
    // view.
    auto window = std::make_unique<ztest::PageWindow>(&engine, f.page,
                                                      QSize(1600, qMin(1000, y + 20)));
    ztest::PageWindow &shown = *window;
    QCOMPARE(int(shown.views.size()), f.page->allSymbols()->size());
    shown.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    QVERIFY(ztest::nextFrame(&shown.window, 10000));
    // The canvases paint once they are shown; wait for the frame after that.
    for (QQuickItem *view : shown.views) {
        // The canvas class is private to Qt Quick, so it is recognised by its class name. Views of
        // other kinds have no such property to wait for.
        if (view->inherits("QQuickCanvasItem"))
            QTRY_VERIFY(view->property("available").toBool());
    }
    QVERIFY(ztest::nextFrame(&shown.window, 10000));

    const QImage picture = shown.window.grabWindow();
    QVERIFY(!picture.isNull());
    // QImage::save does not create directories, so the path has to exist first. The class name in
    // the file name keeps the rows from overwriting each other's picture.
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(picture.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/symbol-%1.png").arg(className)));
    // The views go before the symbols they read.
    window.reset();
    delete f.page;
}

QTEST_MAIN(tst_SymbolGallery)
#include "tst_symbolgallery.moc"
