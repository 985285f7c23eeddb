#include "app/flowsheet/render/symbolrenderer.h"
#include "app/flowsheet/render/texturecache.h"

#include "pixelsupport.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QColor kRed(220, 0, 0);
const QColor kBlue(0, 0, 220);
const QRgb kWhite = qRgb(255, 255, 255);

bool near(QRgb actual, QColor expected, int tolerance = 40)
{
    return ptest::distance(actual, expected.rgb()) <= tolerance;
}

QString describe(QRgb c)
{
    return QColor(c).name();
}

} // namespace

class tst_SymbolRenderer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QQuickWindow> m_window;
    QImage m_image;

    // A vessel-sized symbol (80 x 80 units: its images are 230 x 230) at (x, y).
    SymbolRenderer *symbol(int x, int y, const QVariantList &layers, const QList<QColor> &colors)
    {
        auto *item = new SymbolRenderer(m_window->contentItem());
        item->setPosition(QPointF(x, y));
        item->setSize(QSizeF(80, 80));
        item->setLayers(layers);
        item->setLayerColors(colors);
        return item;
    }

    QRgb at(SymbolRenderer *item, double x, double y) const
    {
        const QPointF p = item->mapToScene(QPointF(x, y));
        return m_image.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    void grab()
    {
        m_image = m_window->grabWindow();
        QVERIFY(!m_image.isNull());
    }

private slots:
    void initTestCase()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::white);
        m_window->resize(900, 500);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }

    void cleanup()
    {
        qDeleteAll(m_window->contentItem()->childItems());
    }

    // Layer 0 lies in front; missing colours leave their layers out; the clip line cuts the
    // layer it belongs to; the item's opacity never reaches the symbol.
    void pixels()
    {
        const QVariantList fill { "vessel_fill.png" };
        auto *plain = symbol(20, 20, fill, { kRed });
        auto *front = symbol(120, 20, { "vessel_fill.png", "vessel_fill.png" }, { kRed, kBlue });
        auto *behind = symbol(220, 20, { "vessel_fill.png", "vessel_fill.png" },
                              { Qt::transparent, kBlue });
        auto *clipped = symbol(320, 20, fill, { kRed });
        clipped->setClipLines({ QVector4D(-1, 0, 0.5f, 0) });
        auto *uncut = symbol(420, 20, fill, { kRed });
        uncut->setClipLines({ QVector4D(1, 0, -1, 0) });
        // Two colours for three layers: the third (the whole vessel) stays out.
        auto *twoColours = symbol(520, 20,
                                  { "vessel_outline.png", "vessel_jacketed_fill.png",
                                    "vessel_fill.png" },
                                  { Qt::black, kBlue });
        auto *faded = symbol(620, 20, fill, { kRed });
        faded->setOpacity(0.3);
        auto *none = symbol(720, 20, fill, {});
        grab();

        QVERIFY2(near(at(plain, 40, 40), kRed), qPrintable(describe(at(plain, 40, 40))));
        QCOMPARE(at(plain, -4, 40), kWhite); // the quad's margin, outside the artwork
        QVERIFY(near(at(front, 40, 40), kRed));
        QVERIFY(near(at(behind, 40, 40), kBlue));
        QVERIFY(near(at(clipped, 20, 40), kRed));
        QVERIFY2(ptest::distance(at(clipped, 60, 40), kWhite) < 20,
                 qPrintable(describe(at(clipped, 60, 40))));
        QVERIFY(near(at(uncut, 60, 40), kRed));
        QVERIFY(near(at(twoColours, 40, 40), kBlue));
        // Inside the vessel but outside the jacketed vessel's narrower liquid space.
        QVERIFY2(ptest::distance(at(twoColours, 6, 40), kWhite) < 20,
                 qPrintable(describe(at(twoColours, 6, 40))));
        QVERIFY(ptest::distance(at(twoColours, 0.5, 40), kWhite) > 300); // the black outline
        QVERIFY2(near(at(faded, 40, 40), kRed), qPrintable(describe(at(faded, 40, 40))));
        QCOMPARE(at(none, 40, 40), kWhite);

        // The clip edge is a soft half plane: it moves with a new line, without a new texture.
        const auto texture = TextureCache::forWindow(m_window.get())->find("[vessel_fill.png]");
        QVERIFY(texture);
        clipped->setClipLines({ QVector4D(1, 0, 0.5f, 0) });
        grab();
        QCOMPARE(at(clipped, 20, 40), kWhite);
        QVERIFY(near(at(clipped, 60, 40), kRed));
        QCOMPARE(TextureCache::forWindow(m_window.get())->find("[vessel_fill.png]"), texture);
    }

    // Layers behind the last coloured one are not drawn at all; a colour given to one of them
    // later (a flow lit) draws it, and taking the colour away leaves it out again, on the same
    // node and texture.
    void backLayersLitAndUnlit()
    {
        const QVariantList layers { "vessel_outline.png", "vessel_jacketed_fill.png",
                                    "vessel_fill.png" };
        auto *vessel = symbol(20, 20, layers, { Qt::black, Qt::transparent, Qt::transparent });
        auto *beside = symbol(120, 20, layers, { Qt::black, Qt::transparent, Qt::transparent });
        grab();
        // Inside the vessel's liquid space, outside the jacketed one's.
        QVERIFY2(ptest::distance(at(vessel, 6, 40), kWhite) < 20,
                 qPrintable(describe(at(vessel, 6, 40))));
        QVERIFY(ptest::distance(at(vessel, 0.5, 40), kWhite) > 300); // the outline in front

        vessel->setLayerColors({ Qt::black, Qt::transparent, kBlue });
        grab();
        QVERIFY2(near(at(vessel, 6, 40), kBlue), qPrintable(describe(at(vessel, 6, 40))));
        QVERIFY(ptest::distance(at(vessel, 0.5, 40), kWhite) > 300);
        QVERIFY2(ptest::distance(at(beside, 6, 40), kWhite) < 20,
                 qPrintable(describe(at(beside, 6, 40))));

        vessel->setLayerColors({ Qt::black, kRed, Qt::transparent });
        grab();
        QVERIFY2(near(at(vessel, 40, 40), kRed), qPrintable(describe(at(vessel, 40, 40))));
        QVERIFY2(ptest::distance(at(vessel, 6, 40), kWhite) < 20,
                 qPrintable(describe(at(vessel, 6, 40))));

        vessel->setLayerColors({ Qt::black, Qt::transparent, Qt::transparent });
        grab();
        QVERIFY2(ptest::distance(at(vessel, 6, 40), kWhite) < 20,
                 qPrintable(describe(at(vessel, 6, 40))));
        QVERIFY2(ptest::distance(at(vessel, 40, 40), kWhite) < 20,
                 qPrintable(describe(at(vessel, 40, 40))));
        QVERIFY(ptest::distance(at(vessel, 0.5, 40), kWhite) > 300);
    }

    // The quad reaches clearScale x 5 beyond the item: the artwork's box edge sits on the
    // item's edge at scale 1 and moves out with a larger margin.
    void margin_data()
    {
        QTest::addColumn<double>("clearScale");
        QTest::addColumn<double>("outlineX"); // where the left outline lies, item units
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("2") << 2.0 << -10.0 + 100.0 * 6.0 / 90.0;
        QTest::newRow("NaN: no margin") << qQNaN() << 80.0 * 6.0 / 90.0;
    }

    void margin()
    {
        QFETCH(double, clearScale);
        QFETCH(double, outlineX);
        auto *item = symbol(100, 100, { "vessel_outline.png" }, { Qt::black });
        QSignalSpy changed(item, &SymbolRenderer::clearScaleChanged);
        item->setClearScale(clearScale);
        QCOMPARE(changed.size(), clearScale == 1.0 ? 0 : 1);
        if (std::isnan(clearScale)) {
            QCOMPARE(item->margin(), 0.0);
        } else {
            QCOMPARE(item->margin(), clearScale * 5);
        }
        grab();
        QVERIFY2(ptest::distance(at(item, outlineX, 40), kWhite) > 300,
                 qPrintable(describe(at(item, outlineX, 40))));
        QCOMPARE(at(item, outlineX + 6, 40), kWhite);
    }

    void propertiesMarkOnlyOnChange()
    {
        auto *item = symbol(100, 100, { "pump_on.png" }, { Qt::black });
        grab();
        QCOMPARE(item->dirty(), SymbolRenderer::DirtyFlags());

        QSignalSpy layers(item, &SymbolRenderer::layersChanged);
        QSignalSpy colours(item, &SymbolRenderer::layerColorsChanged);
        QSignalSpy clips(item, &SymbolRenderer::clipLinesChanged);
        QSignalSpy scale(item, &SymbolRenderer::clearScaleChanged);
        item->setLayers({ "pump_on.png" });
        item->setLayerColors({ Qt::black });
        item->setClipLines({});
        item->setClearScale(1.0);
        item->setPosition(QPointF(150, 100)); // a move does not touch the vertices
        QCOMPARE(layers.size() + colours.size() + clips.size() + scale.size(), 0);
        QCOMPARE(item->dirty(), SymbolRenderer::DirtyFlags());

        item->setLayers({ "pump_off.png" });
        QCOMPARE(item->dirty(), SymbolRenderer::DirtyFlags(SymbolRenderer::DirtyTexture));
        item->setClipLines({ QVector4D(qQNaN(), 0, 0, 0) });
        item->setClipLines({ QVector4D(qQNaN(), 0, 0, 0) }); // NaN never equals: a change
        QCOMPARE(clips.size(), 2);
        item->setSize(QSizeF(40, 40));
        QCOMPARE(item->dirty(),
                 SymbolRenderer::DirtyTexture | SymbolRenderer::DirtyMaterial
                         | SymbolRenderer::DirtyGeometry);
        grab();
        QCOMPARE(item->dirty(), SymbolRenderer::DirtyFlags());
        QCOMPARE(layers.size(), 1);
    }

    // Symbols with equal lists share the window's texture while their nodes live; another
    // window loads its own; when the last symbol goes, so does the texture.
    void texturesFollowTheNodes()
    {
        const QVariantList layers { "barrel_outline.png", "barrel_fill.png" };
        const QString key = TextureCache::layerKey(layers);
        auto *a = symbol(20, 20, layers, { Qt::black, kBlue });
        auto *b = symbol(120, 20, layers, { kRed, Qt::transparent });
        grab();
        std::shared_ptr<SymbolTexture> shared = TextureCache::forWindow(m_window.get())->find(key);
        QVERIFY(shared);
        QVERIFY(shared->rhiTexture()); // uploaded by the first frame
        QVERIFY(shared->layerImages().isEmpty());

        QQuickWindow other;
        other.setColor(Qt::white);
        other.resize(200, 200);
        auto *c = new SymbolRenderer(other.contentItem());
        c->setSize(QSizeF(40, 80));
        c->setLayers(layers);
        c->setLayerColors({ Qt::black });
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!other.grabWindow().isNull());
        const auto own = TextureCache::forWindow(&other)->find(key);
        QVERIFY(own);
        QVERIFY(own != shared);

        std::weak_ptr<SymbolTexture> watch = shared;
        shared.reset();
        delete a;
        grab();
        QVERIFY(!watch.expired()); // b still draws it
        delete b;
        grab();
        QVERIFY(watch.expired());
        QVERIFY(!TextureCache::forWindow(m_window.get())->find(key));
    }

    // Key first, then colours as unsigned ARGB, then clip lines; NaN sorts after either way.
    void materialOrder()
    {
        SymbolTextureMaterial a;
        SymbolTextureMaterial b;
        const auto shared = std::make_shared<SymbolTexture>(nullptr, QString(), QVariantList {});
        a.setTexture(shared);
        b.setTexture(shared);
        QCOMPARE(a.compare(&b), 0);
        a.layerColors[1] = QColor(255, 0, 0); // 0xffff0000 sorts after the default 0xff000000
        QCOMPARE(a.compare(&b), 1);
        QCOMPARE(b.compare(&a), -1);
        b.layerColors[1] = a.layerColors[1];
        a.clipLines[2] = QVector4D(qQNaN(), 0, 0, 0);
        QCOMPARE(a.compare(&b), 1);
        QCOMPARE(b.compare(&a), 1);
        a.clipLines[2] = QVector4D(0, 0, 0, 1);
        QCOMPARE(a.compare(&b), 1);
        QCOMPARE(b.compare(&a), -1);
        const auto other = std::make_shared<SymbolTexture>(nullptr, QString(), QVariantList {});
        b.setTexture(other);
        QCOMPARE(a.compare(&b), shared->comparisonKey() < other->comparisonKey() ? -1 : 1);
        // Each count of layers drawn is a type, and so a shader, of its own.
        b.layerCount = 1;
        QVERIFY(a.type() != b.type());
        a.layerCount = 1;
        QCOMPARE(a.type(), b.type());
    }

    // Every image at scale 1 and 4, for the eye.
    void gallery()
    {
        const QStringList names = QDir(":/app/flowsheet/assets/").entryList(QDir::Files);
        QCOMPARE(names.size(), 44);
        QDir().mkpath(ZEL_SCREENSHOT_DIR);
        for (int scale : { 1, 4 }) {
            qDeleteAll(m_window->contentItem()->childItems());
            int x = 10;
            int y = 10;
            int rowHeight = 0;
            QList<QImage> pages;
            for (const QString &name : names) {
                const QImage image(":/app/flowsheet/assets/" + name);
                const QSizeF box(std::round(image.width() / 2.56) - 10,
                                 std::round(image.height() / 2.56) - 10);
                const QSizeF size = box * scale;
                const double m = 5.0 * scale;
                if (x + size.width() + m > m_window->width()) {
                    x = 10;
                    y += rowHeight + 10;
                    rowHeight = 0;
                }
                if (y + size.height() + 2 * m > m_window->height()) {
                    grab();
                    pages << m_image;
                    qDeleteAll(m_window->contentItem()->childItems());
                    x = 10;
                    y = 10;
                    rowHeight = 0;
                }
                auto *item = new SymbolRenderer(m_window->contentItem());
                item->setPosition(QPointF(x + m, y + m));
                item->setSize(size);
                item->setClearScale(scale);
                item->setLayers({ name });
                item->setLayerColors({ Qt::black });
                x += int(size.width() + 2 * m + 10);
                rowHeight = qMax(rowHeight, int(size.height() + 2 * m));
            }
            grab();
            pages << m_image;
            for (int i = 0; i < pages.size(); ++i) {
                const QString file = QString("%1/flowsheet-symbols-scale%2-%3.png")
                                             .arg(ZEL_SCREENSHOT_DIR)
                                             .arg(scale)
                                             .arg(i + 1);
                QVERIFY(pages[i].save(file));
                QVERIFY(ptest::inkPixels(pages[i], pages[i].rect(), kWhite) > 0);
            }
        }
    }
};

QTEST_MAIN(tst_SymbolRenderer)
#include "tst_symbolrenderer.moc"
