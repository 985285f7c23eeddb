// Many symbols of a page in one window, their state driven by one real parameter: turning it
// must not load a texture, and three-way valves flip between two lists that stay cached.

#include "../flowsheettestsupport.h"
#include "../../support/frameswaps.h"

#include "app/flowsheet/render/texturecache.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <vector>

class tst_ViewTextures : public QObject
{
    Q_OBJECT

private:
    struct Page
    {
        ManualClock clock;
        zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
        FlowSheetFixture f;
        QQmlEngine engine;
        QQuickWindow window;
        zel::Parameter parameter { nullptr, &context };
        std::vector<std::unique_ptr<QQuickItem>> views;

        ~Page()
        {
            views.clear();
            delete f.page;
        }

        void add(const QString &className, int count, bool invertHalf = false)
        {
            QQmlComponent component(&engine);
            component.setData("import app.flowsheet\n" + className.toUtf8() + "View {}\n",
                              QUrl(QStringLiteral("qrc:/viewtextures/Load.qml")));
            for (int i = 0; i < count; ++i) {
                auto *symbol = new Symbol(f.page, f.page->history(), className,
                                          QPoint(60 * (views.size() % 25), 60 * (views.size() / 25)),
                                          SheetSpaceElement::TopLeft);
                f.page->allSymbols()->append(symbol);
                symbol->setInvertControl(invertHalf && i % 2 == 1);
                symbol->setControlParameter(&parameter);
                symbol->updateComponentState();
                auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                        { { QStringLiteral("symbol"), QVariant::fromValue<QObject *>(symbol) } }));
                QVERIFY2(view, qPrintable(component.errorString()));
                view->setPosition(symbol->location());
                view->setSize(QSizeF(40, 40));
                view->setParentItem(window.contentItem());
                views.emplace_back(view);
            }
        }

        void set(double value)
        {
            clock.advance(1);
            parameter.assignValue(value, zel::Parameter::WfUpdateValue);
        }

        // Waits for the frame that shows what was set so far.
        bool frame()
        {
            return ztest::nextFrame(&window, 10000);
        }

        int textures() { return TextureCache::forWindow(&window)->liveCount(); }
    };

private slots:
    void stateChangesKeepTheTextures();
};

void tst_ViewTextures::stateChangesKeepTheTextures()
{
    Page page;
    page.window.resize(1600, 600);
    page.set(0.0);
    page.add(QStringLiteral("Valve"), 50);
    page.add(QStringLiteral("Pump"), 50);
    page.add(QStringLiteral("ThreeWayValve"), 20, true);
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QVERIFY(page.frame());
    // One list for all valves, one for all pumps, and both three-way lists (half of them run
    // inverted, so both are always in use).
    QCOMPARE(page.textures(), 4);
    const TextureCache *cache = TextureCache::forWindow(&page.window);
    // Held by address only, so that this test keeps nothing alive.
    const SymbolTexture *open = cache->find(QStringLiteral("[valve3_open.png,valve3_left_fill.png,"
                                                           "valve3_top_fill.png,"
                                                           "valve3_bottom_fill.png]"))
                                        .get();
    QVERIFY(open);
    for (int round = 0; round < 6; ++round) {
        page.set(round % 2 == 0 ? 1.0 : 0.0);
        QVERIFY(page.frame());
        QCOMPARE(page.textures(), 4);
    }
    // The same texture object, never a reload.
    QCOMPARE(cache->find(QStringLiteral("[valve3_open.png,valve3_left_fill.png,"
                                        "valve3_top_fill.png,valve3_bottom_fill.png]"))
                     .get(),
             open);
}

QTEST_MAIN(tst_ViewTextures)
#include "tst_viewtextures.moc"
