/*
 * Checks how a list of layer entries becomes one texture array, and how a cache hands that array
 * out. An entry may be an asset name, an image URL or an inner list that is merged into one layer.
 * The tests build a texture directly to inspect its decoded layer images, or go through the cache
 * to see sharing per window and expiry. Loading happens during construction, so expected messages
 * are announced first. The images live on the CPU until the first commit, which moves them into a
 * GPU array; a null graphics backend stands in for the GPU there.
 */
#include "app/flowsheet/render/sdfgenerator.h"
#include "app/flowsheet/render/symboltexture.h"
#include "app/flowsheet/render/texturecache.h"

#include "app/core/project/project.h"
#include "app/core/project/projectimageprovider.h"
#include "app/core/project/projectmanager.h"
#include "zel/serialize/nameregistry.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtGui/private/qrhi_p.h>
#include <QtGui/private/qrhinull_p.h>
#include <QtTest>

#include <memory>

namespace {

// The trailing slash is needed because names are appended by plain concatenation.
const QString kAssets = QStringLiteral(":/app/flowsheet/assets/");

// A disc on transparency, as a user's picture of a component would be.
QImage disc(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the surroundings of the disc
    // would be random.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Black on transparent black differs in alpha only, so a shape found in the result can only
    // have come from the alpha channel.
    p.setBrush(Qt::black);
    // The disc covers 0.2 to 0.8 of each side, about 25.6 to 102.4 for size 128. The centre is
    // therefore well inside and the corners well outside, which the pixel checks below rely on.
    p.drawEllipse(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
    return image;
}

// Serves generated pictures under ids of its own: "disc", "empty", "rgb32", "huge".
class TestProvider : public QQuickImageProvider
{
public:
    TestProvider()
        : QQuickImageProvider(QQmlImageProviderBase::Image)
    {
    }
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        // Recorded before the id is looked at, so ids that yield no picture are logged too.
        requested << id;
        QImage image;
        // A prefix match, because the id arrives with its query: "disc?3" has to give the disc as
        // well.
        if (id.startsWith("disc")) {
            image = disc(128);
        } else if (id == "rgb32") {
            // RGB32 carries no alpha, so there is no shape to take from this picture.
            image = QImage(64, 64, QImage::Format_RGB32);
            image.fill(Qt::red);
        } else if (id == "huge") {
            image = disc(3000);
        }
        // Callers may pass null for the size. An id that matches nothing, such as "empty", leaves
        // the image null and reports a size of 0 by 0.
        if (size)
            *size = image.size();
        return image;
    }
    QStringList requested;
};

// Reference pixels for comparison, one byte each. A name that does not exist gives a null image,
// not an error.
QImage asset(const QString &name)
{
    return QImage(kAssets + name).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

class tst_SymbolTexture : public QObject
{
    Q_OBJECT

private:
    QQmlEngine m_engine;
    // Owned by m_engine once registered there; kept here only to read its log, so it must not be
    // deleted.
    TestProvider *m_provider = nullptr;

private slots:
    void initTestCase()
    {
        m_provider = new TestProvider;
        m_engine.addImageProvider("test", m_provider);
    }

    // Runs before each test function and each data row. Any warning that was not announced with
    // ignoreMessage() then fails the test, so the warnings listed in the tests are the complete
    // set.
    void init() { QTest::failOnWarning(QRegularExpression(".")); }

    void layerKey_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("asset") << QVariant("valve_open.png") << "valve_open.png";
        QTest::newRow("url") << QVariant(QUrl("image://images/pump?3")) << "image://images/pump?3";
        QTest::newRow("null") << QVariant() << "";
        // Values that are neither text, URL nor list give an empty key, the same as null.
        QTest::newRow("other type") << QVariant(42) << "";
        QTest::newRow("empty list") << QVariant(QVariantList {}) << "[]";
        // A null element contributes empty text, so this list and the empty one have the same key.
        QTest::newRow("list of null") << QVariant(QVariantList { QVariant() }) << "[]";
        // Inner lists keep their own brackets, so a merged layer cannot be confused with the same
        // names given as separate layers.
        QTest::newRow("needle valve")
                << QVariant(QVariantList {
                           QVariantList { "valve_closed.png", "valve_needle.png" },
                           QVariantList { "valve_open.png", "valve_needle.png" },
                           "valve_left_fill.png", "valve_right_fill.png" })
                << "[[valve_closed.png,valve_needle.png],[valve_open.png,valve_needle.png],"
                   "valve_left_fill.png,valve_right_fill.png]";
        // Only the text counts, not the variant type, so both spellings can share a texture.
        QTest::newRow("string and url alike")
                << QVariant(QVariantList { QUrl("image://test/disc"), "image://test/disc" })
                << "[image://test/disc,image://test/disc]";
    }

    void layerKey()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QCOMPARE(TextureCache::layerKey(value), key);
    }

    // Equal lists share one texture in a window; another window has its own; once nothing
    // holds a texture it is loaded anew.
    void sharingPerWindowAndExpiry()
    {
        const QVariantList layers { "pump_off.png", "pump_on.png", "pump_fill.png" };
        auto a = std::make_unique<QQuickWindow>();
        auto b = std::make_unique<QQuickWindow>();
        // Taken after both windows exist but before either asks for a texture. The two entries
        // counted below thus come from the texture requests, not from creating windows.
        const int windowsBefore = TextureCache::windowCount();

        auto first = TextureCache::texture(a.get(), kAssets, layers);
        auto second = TextureCache::texture(a.get(), kAssets, layers);
        QVERIFY(first);
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first->comparisonKey(), second->comparisonKey());
        QCOMPARE(first->filtering(), QSGTexture::Linear);
        QCOMPARE(first->mipmapFiltering(), QSGTexture::Linear);

        auto other = TextureCache::texture(b.get(), kAssets, layers);
        QVERIFY(other.get() != first.get());
        QCOMPARE(TextureCache::windowCount(), windowsBefore + 2);

        // A weak pointer watches without keeping the texture alive. It expires once first and
        // second are gone, which shows that the cache holds no strong reference of its own.
        std::weak_ptr<SymbolTexture> watch = first;
        first.reset();
        second.reset();
        QVERIFY(watch.expired());
        // The window's cache is still there, but the key no longer leads to a texture.
        QVERIFY(!TextureCache::forWindow(a.get())->find(TextureCache::layerKey(layers)));
        auto again = TextureCache::texture(a.get(), kAssets, layers);
        QVERIFY(again);
        // No commit has run, so the three decoded images are still held.
        QCOMPARE(again->layerImages().size(), 3);

        // A destroyed window takes its cache along.
        a.reset();
        // The textures in again and other are still referenced here; the count follows the
        // windows, not the textures.
        QCOMPARE(TextureCache::windowCount(), windowsBefore + 1);
        b.reset();
        QCOMPARE(TextureCache::windowCount(), windowsBefore);
    }

    void mergedLayerIsTheMaximum()
    {
        const QImage closed = asset("valve_closed.png");
        const QImage needle = asset("valve_needle.png");
        // The loop below reads rows of both reference images, so both must have loaded.
        QVERIFY(!closed.isNull() && !needle.isNull());
        // One merged layer: the inner list wrapped, not copied.
        SymbolTexture forward(nullptr, kAssets,
                              { QVariant(QVariantList { "valve_closed.png", "valve_needle.png" }) });
        SymbolTexture swapped(nullptr, kAssets,
                              { QVariant(QVariantList { "valve_needle.png", "valve_closed.png" }) });
        const QImage merged = forward.layerImages().value(0);
        QCOMPARE(merged.format(), QImage::Format_Grayscale8);
        QCOMPARE(merged.size(), closed.size());
        for (int y = 0; y < merged.height(); ++y) {
            for (int x = 0; x < merged.width(); ++x) {
                // For example, 40 in one picture and 200 in the other must give 200.
                QCOMPARE(merged.constScanLine(y)[x],
                         qMax(closed.constScanLine(y)[x], needle.constScanLine(y)[x]));
            }
        }
        // A maximum does not depend on order, so swapping the elements must change no pixel.
        QCOMPARE(swapped.layerImages().value(0), merged);
    }

    // Every entry keeps its slot, whatever fails, so colour i stays with entry i.
    void failedLayersKeepTheirSlots()
    {
        // Five entries that fail, each in its own way, followed by one that loads.
        const QVariantList layers { "missing.png",
                                    QVariant(),
                                    QUrl("image://nowhere/x"),
                                    QVariant(7),
                                    QVariantList { "missing.png", "gone.png" },
                                    "valve_open.png" };
        // Announces one expected warning. The asset prefix stands before every entry, even a URL
        // or a number: 7 is reported as ":/app/flowsheet/assets/7". The text is escaped because
        // its dots would otherwise match any character.
        const auto failed = [](const char *kind, const QString &entry) {
            const QString text = QStringLiteral("%1 \"%2%3\" in layers").arg(kind, kAssets, entry);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(text)));
        };
        failed("Failed to load", "missing.png");
        failed("Failed to load", ""); // the null entry
        // An unknown provider gives two messages, this one and the general load warning after it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Couldn't find image provider for.*nowhere"));
        failed("Failed to load", "image://nowhere/x");
        // An entry of an unsupported type likewise gives a debug message besides the warning.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Image source not supported"));
        failed("Failed to load", "7");
        failed("Failed to load multi-layer", "missing.png");
        failed("Failed to load multi-layer", "gone.png");
        // A merged layer warns per element only, also when it stays empty.
        SymbolTexture texture(&m_engine, kAssets, layers);
        const QList<QImage> images = texture.layerImages();
        QCOMPARE(images.size(), 6);
        // Slots 0 to 4 stay as null images instead of being dropped, so the valve is found at
        // index 5.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(images[i].isNull(), qPrintable(QString::number(i)));
        QCOMPARE(images[5].size(), QSize(128, 128));
        // The array takes the size of the first layer that loaded.
        QCOMPARE(texture.textureSize(), QSize(128, 128));
        // One loaded layer out of six is enough to draw.
        QVERIFY(texture.isDrawable());
    }

    void providerPictures_data()
    {
        // An empty size marks a row whose picture must be refused; the warnings are parts of the
        // expected messages.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("warnings");
        // Layers have a quarter of the picture's side: 128 / 4 = 32. The query stays part of the
        // id the provider receives.
        QTest::newRow("disc") << QUrl("image://test/disc?3") << "disc?3" << QSize(32, 32)
                              << QStringList {};
        QTest::newRow("empty") << QUrl("image://test/empty") << "empty" << QSize()
                               << QStringList { "Failed to load image from image provider",
                                                "Failed to load" };
        QTest::newRow("rgb32 has no alpha") << QUrl("image://test/rgb32") << "rgb32" << QSize()
                                            << QStringList { "Failed to load" };
        // The 3000 pixel picture is first reduced to maxProviderSide and then quartered like the
        // others.
        QTest::newRow("huge is capped")
                << QUrl("image://test/huge") << "huge"
                << QSize(SymbolTexture::maxProviderSide / 4, SymbolTexture::maxProviderSide / 4)
                << QStringList { "too large, scaled down" };
    }

    void providerPictures()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, id);
        QFETCH(QSize, size);
        QFETCH(QStringList, warnings);
        for (const QString &w : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(w)));
        // The provider is shared by all rows, so ids from earlier rows have to go first.
        m_provider->requested.clear();
        SymbolTexture texture(&m_engine, kAssets, { url });
        // Exactly one request per texture; a second one would show up as an extra id.
        QCOMPARE(m_provider->requested, QStringList { id });
        const QImage layer = texture.layerImages().value(0);
        QCOMPARE(layer.isNull(), size.isEmpty());
        if (!size.isEmpty()) {
            QCOMPARE(layer.size(), size);
            QCOMPARE(layer.format(), QImage::Format_Grayscale8);
            // The middle lies deep inside the shape and reaches full value; the corner is far
            // enough outside to reach 0.
            QCOMPARE(int(layer.constScanLine(size.height() / 2)[size.width() / 2]), 255);
            QCOMPARE(int(layer.constScanLine(0)[0]), 0);
        }
    }

    // A merged element of another size is skipped; the layer keeps the first element.
    void mergedElementOfAnotherSizeIsSkipped()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another size.*barrel_fill"));
        SymbolTexture texture(nullptr, kAssets,
                              { QVariant(QVariantList { "pump_on.png", "barrel_fill.png" }) });
        QCOMPARE(texture.layerImages().value(0), asset("pump_on.png"));
    }

    // The real "images" provider: a picture added to the project is drawn as a distance field.
    void projectImage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("part.png");
        QVERIFY(disc(200).save(path));
        zel::NameRegistry names;
        ProjectManager manager;
        Project project(nullptr, &manager, &names);
        const QString name = project.addImage(QUrl::fromLocalFile(path).toString());
        QCOMPARE(name, QString("part.png"));
        // Declared after the project, so the engine and the provider it owns, which points at the
        // project, are destroyed first.
        QQmlEngine engine;
        engine.addImageProvider("images", new ProjectImageProvider(&project));
        SymbolTexture texture(&engine, kAssets, { Project::nextImageUrl(name) });
        const QImage layer = texture.layerImages().value(0);
        // 200 / 4 = 50. The disc then spans 10 to 40, so (25, 25) is inside and (1, 1) outside.
        QCOMPARE(layer.size(), QSize(50, 50));
        QCOMPARE(int(layer.constScanLine(25)[25]), 255);
        QCOMPARE(int(layer.constScanLine(1)[1]), 0);
    }

    // One commit makes the array and releases the images; later commits record nothing.
    void oneCommitOnly()
    {
        QRhiNullInitParams params;
        std::unique_ptr<QRhi> rhi(QRhi::create(QRhi::Null, &params));
        QVERIFY(rhi);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to load \".*missing.png\" in"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("drawn empty"));
        auto texture = std::make_shared<SymbolTexture>(
                nullptr, kAssets,
                QVariantList { "valve_open.png", "missing.png", "barrel_fill.png",
                               "valve_left_fill.png", "valve_right_fill.png" });
        // The size is known before any commit, from the first layer that loaded.
        QCOMPARE(texture->textureSize(), QSize(128, 128));
        QVERIFY(!texture->hasMipmaps());
        QVERIFY(texture->hasAlphaChannel());
        const qint64 before = texture->comparisonKey();
        // Without a GPU texture the object's own address serves as key; after the commit it is the
        // address of the array.
        QCOMPARE(before, qint64(quintptr(texture.get())));
        QVERIFY(!texture->rhiTexture());

        QRhiResourceUpdateBatch *batch = rhi->nextResourceUpdateBatch();
        texture->commitTextureOperations(rhi.get(), batch);
        QRhiTexture *gpu = texture->rhiTexture();
        QVERIFY(gpu);
        QCOMPARE(gpu->format(), QRhiTexture::R8);
        // The missing picture still takes a slot, so the array has five layers, not four.
        QCOMPARE(gpu->arraySize(), 5);
        QCOMPARE(gpu->pixelSize(), QSize(128, 128));
        QVERIFY(gpu->flags() & QRhiTexture::MipMapped);
        QVERIFY(gpu->flags() & QRhiTexture::UsedWithGenerateMips);
        QVERIFY(texture->layerImages().isEmpty());
        QCOMPARE(texture->comparisonKey(), qint64(quintptr(gpu)));
        // Stays false although the array itself was created with mip levels.
        QVERIFY(!texture->hasMipmaps());

        // The same pointer afterwards shows that the second commit did not create another array.
        texture->commitTextureOperations(rhi.get(), batch);
        QCOMPARE(texture->rhiTexture(), gpu);
        // The batch was never submitted, so it has to be handed back to its pool explicitly.
        batch->release();

        // Nothing loaded: no array is made at all.
        SymbolTexture empty(nullptr, kAssets, QVariantList {});
        // A default QSize is -1 by -1, which is not the same as 0 by 0.
        QCOMPARE(empty.textureSize(), QSize());
        QVERIFY(!empty.isDrawable());
        QRhiResourceUpdateBatch *second = rhi->nextResourceUpdateBatch();
        empty.commitTextureOperations(rhi.get(), second);
        QVERIFY(!empty.rhiTexture());
        second->release();
        // GPU resources must not outlive the QRhi that made them, so the texture goes while rhi
        // still exists.
        texture.reset();
    }
};

QTEST_MAIN(tst_SymbolTexture)
#include "tst_symboltexture.moc"
