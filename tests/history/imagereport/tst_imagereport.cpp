/*
 * Checks how an image reference becomes a picture in a text document. Rendering a report object
 * gives placeholder text plus one action, and the picture enters the document when that action
 * runs on a cursor. The tests build a reference on an in-memory provider, then look at the
 * fragment itself or run its action through renderInto() and read the result back with
 * insertedImages(). The provider counts requests, which shows when a picture is fetched.
 * Placeholder numbers are shared by the whole process, so the test that expects exact numbers has
 * to run before the others.
 */
#include "zel/history/imagereference.h"
#include "zel/history/reportnames.h"
#include "zel/serialize/nameregistry.h"

#include <QJSEngine>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace zel;

// Tables and image references evaluate no script; any engine serves.
static QJSEngine &jsEngine()
{
    // Left to the end of the process: an engine must not outlive the application object.
    static QJSEngine *engine = new QJSEngine;
    // The engine is made on the first call, which comes from inside a test and so after the
    // application object exists. Later calls share it.
    return *engine;
}

namespace {

// Serves pictures from a map by URL, as the project does from its stored images, and counts
// the requests.
class FakeProvider : public ImageRefProvider
{
public:
    // An unknown URL gives a null image, because value() falls back to a default one. That request
    // is counted too.
    QImage requestImage(const QUrl &url, QSize *naturalSize, const QSize &requestedSize) override
    {
        ++requests;
        lastRequestedSize = requestedSize;
        const QImage image = images.value(url.toString());
        if (naturalSize)
            *naturalSize = image.size();
        // An invalid size asks for the natural size. A valid one stretches the picture to exactly
        // that size, without keeping its proportions.
        return requestedSize.isValid() ? image.scaled(requestedSize) : image;
    }

    QHash<QString, QImage> images;
    int requests = 0;
    // Starts out valid, so a test that finds it invalid knows that a request has overwritten it.
    QSize lastRequestedSize { 1, 1 };
};

QImage picture(int width, int height, QColor color = Qt::red)
{
    // A new QImage has undefined pixels. Without the fill, comparing two pictures made here would
    // give no dependable result.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The image formats inserted in the document, in order.
QList<QTextImageFormat> insertedImages(const QTextDocument &document)
{
    QList<QTextImageFormat> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An image sits in the text as a single character whose format is an image format, so
        // looking at the text fragments of every block finds it.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                images.append(format.toImageFormat());
        }
    }
    return images;
}

// Renders `report` into a document of the given page and margin, running the placeholder's
// action where the report renderer would: at the end of the text.
void renderInto(QTextDocument &document, const std::shared_ptr<ReportObject> &report)
{
    const ReportFragment fragment = report->render();
    // A failed QCOMPARE leaves this helper but not the calling test, which goes on to its own
    // checks of the document.
    QCOMPARE(fragment.actions.size(), 1);
    QTextCursor cursor(&document);
    // A new cursor stands at position 0. Without this move a picture would land in front of text
    // that is already there.
    cursor.movePosition(QTextCursor::End);
    const QString name = fragment.actions.keys().first();
    fragment.actions.value(name)(name, cursor);
}

} // namespace

class tst_ImageReport : public QObject
{
    Q_OBJECT

private slots:
    // QtTest forgets this setting after each test function, so it is made again before each one.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    // First: the counter of unique names starts with this run.
    void placeholdersAreUniqueInTheRun();
    void fragmentHoldsOnlyThePlaceholder();
    void insertedSize_data();
    void insertedSize();
    void pictureFetchedAtConstruction();
    void nullImageInsertsNothing();
    void imageUrlNotifiesOnChange();
    void registeredByObjectName();
    void renderNeedsSharedPointer();
};

void tst_ImageReport::placeholdersAreUniqueInTheRun()
{
    FakeProvider provider;
    ImageReference reference(nullptr, nullptr, &provider);
    const std::shared_ptr<ReportObject> first = reference.createReportObject({}, jsEngine());
    const std::shared_ptr<ReportObject> second = reference.createReportObject({}, jsEngine());
    // A number is taken per render, not per object: making two objects uses none, the two renders
    // take 1 and 2, the direct call takes 3, and rendering the first object again gives 4 instead
    // of its old 1.
    QCOMPARE(first->render().html, QStringLiteral("${_1}"));
    QCOMPARE(second->render().html, QStringLiteral("${_2}"));
    QCOMPARE(reportUniqueName(), QStringLiteral("_3"));
    QCOMPARE(first->render().html, QStringLiteral("${_4}"));
}

void tst_ImageReport::fragmentHoldsOnlyThePlaceholder()
{
    FakeProvider provider;
    ImageReference reference(nullptr, nullptr, &provider);
    std::shared_ptr<ReportObject> report = reference.createReportObject({}, jsEngine());
    QVERIFY(std::dynamic_pointer_cast<ImageRefReportObject>(report));
    const ReportFragment fragment = report->render();
    QVERIFY(fragment.html.startsWith("${_") && fragment.html.endsWith("}"));
    // The action's key is the placeholder without its "${" and "}". For "${_7}", five characters
    // long, mid(2, 2) leaves "_7".
    QCOMPARE(fragment.actions.keys(),
             QStringList { fragment.html.mid(2, fragment.html.size() - 3) });
    QVERIFY(fragment.data.isNull());
    QCOMPARE(fragment.section, QString());

    // The action keeps the report object alive.
    std::weak_ptr<ReportObject> weak = report;
    // Drops the test's own reference. `fragment` is still in scope, and the action inside it holds
    // the remaining one.
    report.reset();
    QVERIFY(!weak.expired());
}

void tst_ImageReport::insertedSize_data()
{
    // Both options are percentages: `width` of the text width, `aspect_ratio` of the height that
    // the natural proportions give. A 400x300 picture at width 50 becomes 760 * 0.5 = 380 wide and
    // 380 * 300 / 400 = 285 high, and an aspect_ratio of 200 doubles that height to 570.
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    // Page 800 wide with margin 20: the text width is 760.
    QTest::newRow("worked-example")
        << QVariantMap { { "width", 50 } } << QSize(400, 300) << 380.0 << 285.0;
    QTest::newRow("full-width") << QVariantMap { { "width", 100 } } << QSize(400, 300) << 760.0
                                << 570.0;
    // The picture grows beyond its natural 200x100, since the text width decides: 760 * 100 / 200
    // = 380.
    QTest::newRow("no-options") << QVariantMap {} << QSize(200, 100) << 760.0 << 380.0;
    QTest::newRow("zero-width-is-full")
        << QVariantMap { { "width", 0 } } << QSize(400, 300) << 760.0 << 570.0;
    QTest::newRow("stretched") << QVariantMap { { "width", 50 }, { "aspect_ratio", 200 } }
                               << QSize(400, 300) << 380.0 << 570.0;
    // A number given as text counts as a number: 760 * 300 / 400 = 570, halved to 285.
    QTest::newRow("flattened") << QVariantMap { { "aspect_ratio", "50" } } << QSize(400, 300)
                               << 760.0 << 285.0;
    // Values that are not numbers fall back to 100 percent. `true` does not count as 1.
    QTest::newRow("not-numbers") << QVariantMap { { "width", "wide" }, { "aspect_ratio", true } }
                                 << QSize(400, 300) << 760.0 << 570.0;
}

void tst_ImageReport::insertedSize()
{
    QFETCH(QVariantMap, options);
    QFETCH(QSize, picture);
    QFETCH(double, width);
    QFETCH(double, height);

    FakeProvider provider;
    // The leading "::" is needed because the fetched size `picture` hides the function of that
    // name.
    const QImage image = ::picture(picture.width(), picture.height());
    provider.images.insert("image://project/pump", image);
    ImageReference reference(nullptr, nullptr, &provider);
    reference.setImageUrl(QUrl("image://project/pump"));

    QTextDocument document;
    // Page size and margin must be set before the action runs, as the picture's width is worked
    // out from them.
    document.setPageSize(QSizeF(800, 1000));
    document.setDocumentMargin(20);
    renderInto(document, reference.createReportObject(options, jsEngine()));

    const QList<QTextImageFormat> images = insertedImages(document);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.at(0).name(), QStringLiteral("image://project/pump"));
    QCOMPARE(images.at(0).width(), width);
    QCOMPARE(images.at(0).height(), height);
    // The name resolves to the picture from the provider, not to anything the document loads.
    QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl("image://project/pump"))
                 .value<QImage>(),
             image);
}

void tst_ImageReport::pictureFetchedAtConstruction()
{
    FakeProvider provider;
    provider.images.insert("a", picture(10, 10, Qt::red));
    provider.images.insert("b", picture(20, 10, Qt::blue));
    ImageReference reference(nullptr, nullptr, &provider);
    reference.setImageUrl(QUrl("a"));

    const std::shared_ptr<ReportObject> report = reference.createReportObject({}, jsEngine());
    QCOMPARE(provider.requests, 1);
    QVERIFY(!provider.lastRequestedSize.isValid()); // the natural size
    // Both the reference's URL and the picture stored under the old URL change after the object
    // was made. The report must show neither change.
    reference.setImageUrl(QUrl("b"));
    provider.images["a"] = picture(30, 30, Qt::green);

    QTextDocument document;
    document.setPageSize(QSizeF(800, 1000));
    document.setDocumentMargin(20);
    renderInto(document, report);
    const QList<QTextImageFormat> images = insertedImages(document);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.at(0).name(), QStringLiteral("a"));
    QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl("a")).value<QImage>(),
             picture(10, 10, Qt::red));
    // Still the single request from construction: neither rendering nor inserting asks the
    // provider again.
    QCOMPARE(provider.requests, 1);
}

void tst_ImageReport::nullImageInsertsNothing()
{
    FakeProvider provider;
    ImageReference reference(nullptr, nullptr, &provider);
    // The provider has no such picture and returns a null image. The fragment still carries its
    // action, as renderInto() requires, but running it leaves the text as it was.
    reference.setImageUrl(QUrl("missing"));
    const std::shared_ptr<ReportObject> report
            = reference.createReportObject({ { "width", 50 } }, jsEngine());
    QTextDocument document;
    document.setPlainText("before");
    renderInto(document, report);
    QCOMPARE(insertedImages(document).size(), 0);
    QCOMPARE(document.toPlainText(), QStringLiteral("before"));
}

void tst_ImageReport::imageUrlNotifiesOnChange()
{
    FakeProvider provider;
    ImageReference reference(nullptr, nullptr, &provider);
    QSignalSpy changed(&reference, &ImageReference::imageUrlChanged);
    // An empty URL equals the initial value, so nothing is announced.
    reference.setImageUrl(QUrl());
    QCOMPARE(changed.count(), 0);
    reference.setImageUrl(QUrl("x"));
    reference.setImageUrl(QUrl("x"));
    QCOMPARE(changed.count(), 1);
    // setProperty() returns true just for a declared property, so this also proves that `imageUrl`
    // can be written by name.
    QVERIFY(reference.setProperty("imageUrl", QUrl("y")));
    QCOMPARE(changed.count(), 2);
}

void tst_ImageReport::registeredByObjectName()
{
    NameRegistry registry;
    FakeProvider provider;
    // Held by pointer so that the test can destroy the reference while the registry lives on.
    auto reference = std::make_unique<ImageReference>(nullptr, &registry, &provider);
    reference->setObjectName("Pump");
    QCOMPARE(registry.lookup(&ImageReference::staticMetaObject, "Pump"), reference.get());
    QVERIFY(registry.map()->contains("zel::ImageReference"));
    reference->setObjectName("Valve");
    // Renaming moves the entry, so the old name must no longer lead to the object.
    QCOMPARE(registry.lookup(&ImageReference::staticMetaObject, "Pump"), nullptr);
    QCOMPARE(registry.lookup("zel::ImageReference", "Valve"), reference.get());
    QVERIFY(qobject_cast<Reportable *>(reference.get()));
    // Destroying the reference must take its entry out, or the registry would hand out a dangling
    // pointer.
    reference.reset();
    QCOMPARE(registry.lookup("zel::ImageReference", "Valve"), nullptr);
}

void tst_ImageReport::renderNeedsSharedPointer()
{
    FakeProvider provider;
    ImageReference reference(nullptr, nullptr, &provider);
    // This object lives on the stack with no shared_ptr owning it. Rendering needs a shared
    // pointer to the object for the action to hold, and asking for one here throws.
    ImageRefReportObject unshared(&reference, {});
    QVERIFY_THROWS_EXCEPTION(std::bad_weak_ptr, unshared.render());
}

// The macro creates the application object before it runs the slots. The moc file is included
// below because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(tst_ImageReport)
#include "tst_imagereport.moc"
