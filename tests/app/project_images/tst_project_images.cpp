/*
 * Tests how a project keeps its pictures and colours, from adding a file to reading a stored
 * project back. Every test gets a new folder, name registry, manager and project from init().
 * Loading goes through load(), which stores a JSON document and starts the manager's load pass; a
 * handler connected in init() reads that document into the project before the project's own slots
 * run. Any warning a test has not announced fails it, so many checks rest on silence as well as on
 * values.
 */
#include "app/core/project/colorentry.h"
#include "app/core/project/memorystorage.h"
#include "app/core/project/project.h"
#include "app/core/project/projectimage.h"
#include "app/core/project/projectimageprovider.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlPropertyMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Encodes a one-colour picture in memory. The same arguments give the same bytes within a run, so
// a test can call it again to compare instead of keeping the first result.
QByteArray png(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Text that is not a JSON object gives an empty object rather than an error, so a typing mistake
// in a test's literal shows up only in the later checks.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The project's pictures (kept as file bytes, stored one entry each, served to QML and to
// reports) and its colours, against real image files and real project storages.
class tst_ProjectImages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and also around every data
    // row, so no row sees the pictures of the row before.
    void init();
    void cleanup();
    // Stays ahead of the other tests that add images: Qt Test runs the slots in the order of
    // declaration, and this one expects image URLs numbered from 1.
    void addAndReplace();
    void names_data();
    void names();
    void unreadableFileAndRemoval();
    void loadAndSavePass();
    void oversizedImagesAreRefused();
    void qmlProvider_data();
    void qmlProvider();
    void reportPath();
    void colorTable();
    void colorTableAfterClear();
    void colorEntries();

private:
    // The folder lets one test write several files of the same name, which is how a replacement
    // from another place is set up.
    QString file(const QString &name, const QByteArray &bytes, const QString &folder = "a");
    QString url(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }
    // The metadata document as the main window reads it in the load pass, then the pass.
    void load(const QJsonObject &document, ProjectStorage *storage);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<zel::NameRegistry> m_names;
    // The one helper object that init() does not rebuild; it serves the whole run.
    zel::ObjectFactoryRegistry m_factories;
    std::unique_ptr<ProjectManager> m_manager;
    std::unique_ptr<QMetaObject::Connection> m_documentReader;
    // Read by the handler that init() connects to loadFromZip; load() fills it.
    QJsonObject m_document;
    std::unique_ptr<Project> m_project;
};

void tst_ProjectImages::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_names = std::make_unique<zel::NameRegistry>();
    m_manager = std::make_unique<ProjectManager>();
    // Connected before the project's own slots, as the main window's QML handler runs first.
    connect(m_manager.get(), &ProjectManager::loadFromZip, this, [this] {
        zel::JsonContext context(&m_factories, m_names.get());
        context.fromJson(m_project.get(), m_document);
    });
    m_project = std::make_unique<Project>(nullptr, m_manager.get(), m_names.get());
    // Matches every warning that has any text. ignoreMessage() takes precedence over it, so a test
    // announces the warnings it expects and all others fail it. It comes last, so it does not
    // cover the set-up above.
    QTest::failOnWarning(QRegularExpression("."));
}

void tst_ProjectImages::cleanup()
{
    // The project was built with plain pointers to the manager and the registry, so it goes first
    // while both still exist.
    m_project.reset();
    m_manager.reset();
    m_names.reset();
}

QString tst_ProjectImages::file(const QString &name, const QByteArray &bytes,
                                const QString &folder)
{
    QDir(m_dir->path()).mkpath(folder);
    const QString path = m_dir->filePath(folder + '/' + name);
    QFile f(path);
    // QVERIFY cannot be used here: on failure it returns without a value, which a function
    // returning QString does not allow. A file that cannot be written therefore ends the whole
    // run.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
    return path;
}

void tst_ProjectImages::load(const QJsonObject &document, ProjectStorage *storage)
{
    // Must be stored before the pass starts, since the handler from init() reads it while
    // loadFromStorage() runs.
    m_document = document;
    m_manager->loadFromStorage(storage);
}

void tst_ProjectImages::addAndReplace()
{
    const QByteArray red = png(40, 20, Qt::red);
    const QByteArray blue = png(30, 30, Qt::blue);
    QSignalSpy names(m_project.get(), &Project::imageNamesChanged);

    QCOMPARE(m_project->addImage(url(file("logo.png", red))), QString("logo.png"));
    QCOMPARE(m_project->imageNames(), QStringList { "logo.png" });
    // One signal for one added picture; unreadableFileAndRemoval counts on this too.
    QCOMPARE(names.count(), 1);
    QCOMPARE(m_project->imageData("logo.png"), red);
    ProjectImage *image = m_project->image("logo.png");
    // The process's first URL; views find the image by name in the registry.
    QCOMPARE(image->imageUrl(), QUrl("image://images/logo.png?1"));
    QCOMPARE(m_names->lookup(&zel::ImageReference::staticMetaObject, "logo.png"), image);

    // The same file name from another folder replaces the bytes of the one image.
    QSignalSpy urlChanged(image, &ProjectImage::imageUrlChanged);
    QCOMPARE(m_project->addImage(url(file("logo.png", blue, "b"))), QString("logo.png"));
    QCOMPARE(m_project->imageNames(), QStringList { "logo.png" });
    // The pointer itself is compared: a replacement keeps the ProjectImage object, so whoever
    // holds it stays valid and learns of the new bytes through the URL change.
    QCOMPARE(m_project->image("logo.png"), image);
    QCOMPARE(m_project->imageData("logo.png"), blue);
    QCOMPARE(image->imageUrl(), QUrl("image://images/logo.png?2"));
    // A plain path does as well as a file URL.
    m_project->replaceImage("logo.png", file("logo.png", red, "c"));
    QCOMPARE(m_project->imageData("logo.png"), red);
    QCOMPARE(image->imageUrl(), QUrl("image://images/logo.png?3"));
    // Two replacements since the spy was made, from ?1 to ?2 and from ?2 to ?3.
    QCOMPARE(urlChanged.count(), 2);
    // A listener of the URL may read the bytes (the lock is free by then).
    QByteArray seen;
    connect(image, &ProjectImage::imageUrlChanged, this,
            [&] { seen = m_project->imageData("logo.png"); });
    m_project->replaceImage("logo.png", file("logo.png", blue, "b"));
    QCOMPARE(seen, blue);
}

void tst_ProjectImages::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("metadata entry in another case") << "Project.JSON" << true << "";
    QTest::newRow("user configuration entry") << "userconfig.json" << true << "";
    QTest::newRow("history entry in another case") << "HistoryManager.json" << true << "";
    // Left as it is, a hash sign would begin the URL's fragment, and a question mark its query,
    // where the image's number stands. The name would then be cut short, so both must be
    // percent-encoded.
    QTest::newRow("hash sign") << "a#b.png" << false << "a%23b.png";
    QTest::newRow("question mark and space") << "what? now.png" << false << "what%3F%20now.png";
    QTest::newRow("percent sign") << "100%.png" << false << "100%25.png";
}

void tst_ProjectImages::names()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QFETCH(QString, encoded);
    const QByteArray bytes = png(8, 4, Qt::green);
    const QString path = file(name, bytes);
    if (refused) {
        // The name is escaped because its dots would otherwise match any character.
        const QRegularExpression warning("^\\[project\\] Refused the image name "
                                         + QRegularExpression::escape(name));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QCOMPARE(m_project->addImage(url(path)), QString());
        // Each announcement covers a single message, so it is repeated for each of the three ways
        // in: adding, replacing and loading.
        QTest::ignoreMessage(QtWarningMsg, warning);
        m_project->replaceImage(name, path);
        QTest::ignoreMessage(QtWarningMsg, warning);
        // No storage is passed: only the name list in the document matters for a refused name.
        load(QJsonObject { { "images", QJsonArray { name } } }, nullptr);
        QVERIFY(m_project->imageNames().isEmpty());
        return;
    }
    // Anything a file name may hold reaches both providers whole.
    QCOMPARE(m_project->addImage(url(path)), name);
    const QUrl imageUrl = m_project->image(name)->imageUrl();
    // The question mark after the encoded name shows that the whole name lies in the path and only
    // the number in the query.
    QVERIFY2(imageUrl.toString(QUrl::FullyEncoded).startsWith("image://images/" + encoded + "?"),
             qPrintable(imageUrl.toString(QUrl::FullyEncoded)));
    QSize size;
    QCOMPARE(m_project->requestImage(imageUrl, &size, QSize()).size(), QSize(8, 4));
    // QML hands the provider the URL without scheme and host, as it shows it.
    ProjectImageProvider provider(m_project.get());
    // Without scheme and authority the URL still begins with a slash, which mid(1) drops:
    // /pic.png?7 becomes pic.png?7.
    const QString id = imageUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    QCOMPARE(provider.requestImage(id, &size, QSize()).size(), QSize(8, 4));
}

void tst_ProjectImages::unreadableFileAndRemoval()
{
    QSignalSpy names(m_project.get(), &Project::imageNamesChanged);
    // Files that cannot become pictures change nothing, and no name comes back: the caller
    // would take an older picture of that name for the one added.
    for (const auto &[name, why] : { std::pair { "missing.png", "the file does not exist" },
                                     std::pair { "folder.png", "it is a folder" },
                                     std::pair { "empty.png", "the file is empty" } }) {
        const QString path = m_dir->filePath(QLatin1String(name));
        if (QLatin1String(name) == QLatin1String("folder.png"))
            QVERIFY(QDir().mkpath(path));
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement, which leaves a file of zero bytes.
        if (QLatin1String(name) == QLatin1String("empty.png"))
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        // The reason returned here is the same text that addImage() puts into its warning below,
        // so the two must change together.
        QCOMPARE(m_project->imageFileProblem(url(path)), QString::fromLatin1(why));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[project] The image %1 was "
                                                                     "not added: %2")
                                                              .arg(QLatin1String(name),
                                                                   QLatin1String(why))));
        QCOMPARE(m_project->addImage(url(path)), QString());
    }
    QVERIFY(m_project->imageNames().isEmpty());
    QCOMPARE(names.count(), 0);

    m_project->addImage(url(file("logo.png", png(2, 2, Qt::red))));
    // A QPointer turns null when its object is destroyed, so the check after removeImage() shows
    // that the image is gone at once and not merely taken off the list.
    QPointer<ProjectImage> image = m_project->image("logo.png");
    m_project->removeImage("logo.png");
    QVERIFY(!image);
    QVERIFY(m_project->imageNames().isEmpty());
    QVERIFY(!m_names->lookup(&zel::ImageReference::staticMetaObject, "logo.png"));
    m_project->removeImage("absent.png");
    // One signal comes from the add, the other two from the two removeImage() calls.
    QCOMPARE(names.count(), 3);
}

void tst_ProjectImages::loadAndSavePass()
{
    const QByteArray lower = png(10, 10, Qt::red);
    const QByteArray upper = png(20, 20, Qt::blue);
    m_project->addImage(url(file("logo.png", lower)));
    // Written to another folder, because on a file system that ignores case Logo.png would
    // overwrite logo.png.
    m_project->addImage(url(file("Logo.png", upper, "b")));
    m_project->addImage(url(file("b.png", png(3, 3, Qt::green))));
    const QString archive = m_dir->filePath("project.zelp");

    // The main window writes the document, the project its pictures.
    connect(m_manager.get(), &ProjectManager::saveToZip, this, [this](ProjectStorage *storage) {
        zel::JsonContext context(&m_factories, m_names.get());
        storage->write("project.json", QJsonDocument(context.toJson(m_project.get()).toObject()).toJson());
    });
    // Not a warning, so it would not fail the test by itself; announcing it makes the test demand
    // that the message appears.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Saved: "));
    QVERIFY(m_manager->saveProjectToZip(archive));

    Zip zip;
    QVERIFY(zip.open(archive, Zip::READ));
    const QJsonObject document = QJsonDocument::fromJson(zip.read("project.json")).object();
    // Sorted by character code and not by the order of adding (logo, Logo, b): capitals come
    // before small letters.
    QCOMPARE(document.value("images").toArray(), QJsonArray({ "Logo.png", "b.png", "logo.png" }));

    // Names differing in case only keep their own bytes; URLs are new.
    const QUrl before = m_project->image("logo.png")->imageUrl();
    QSignalSpy names(m_project.get(), &Project::imageNamesChanged);
    load(document, &zip);
    QCOMPARE(m_project->imageNames(), QStringList({ "Logo.png", "b.png", "logo.png" }));
    QCOMPARE(m_project->imageData("logo.png"), lower);
    QCOMPARE(m_project->imageData("Logo.png"), upper);
    // QML caches pictures by URL, so a reloaded image under its old URL could go on showing the
    // old pixels.
    QVERIFY(m_project->image("logo.png")->imageUrl() != before);
    // Only a lower bound: the load may report the list more than twice.
    QVERIFY(names.count() >= 2);

    // Odd lists: repeated names give one image, registered once; non-text names are skipped;
    // a name without an entry gets empty bytes and a URL all the same.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[project\\] Skipped an image without a name: "));
    // One announcement for each nameless item of the list below: 5, null and the empty text. The
    // repeated b.png and the missing gone.png must pass without a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[project\\] Skipped an image without a name: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[project\\] Skipped an image without a name: "));
    load(parse(R"({"images": ["b.png", 5, null, "", "b.png", "gone.png"]})"), &zip);
    QCOMPARE(m_project->imageNames(), QStringList({ "b.png", "gone.png" }));
    QCOMPARE(m_names->category<zel::ImageReference>()->names().count("b.png"), 1);
    QVERIFY(!m_project->imageData("b.png").isEmpty());
    QVERIFY(m_project->imageData("gone.png").isEmpty());
    QVERIFY(m_project->image("gone.png")->imageUrl().isValid());

    // A mirrored project carries its pictures in memory the same way.
    MemoryStorage memory;
    // Emitted directly, with no archive file: the handler connected above writes the document and
    // the project writes its pictures into memory.
    emit m_manager->saveToZip(&memory);
    MemoryStorage copy;
    // The load reads from a second storage filled only with the data, so nothing else held by the
    // first one can help it.
    copy.setData(memory.data());
    load(QJsonDocument::fromJson(copy.read("project.json")).object(), &copy);
    QCOMPARE(m_project->imageData("b.png"), png(3, 3, Qt::green));
}

// An image above 64 MiB is neither loaded from a project nor added from a file; the warning
// names it, and the other images load.
void tst_ProjectImages::oversizedImagesAreRefused()
{
    const QString archive = m_dir->filePath("big.zelp");
    const QByteArray small = png(4, 4, Qt::red);
    {
        // The writing Zip lives in its own block and is closed there, so the archive is complete
        // before it is opened for reading.
        Zip zip;
        QVERIFY(zip.open(archive, Zip::WRITE));
        // One byte over the limit: 64 << 20 is 67108864, and one more gives the 67108865 of the
        // expected warning.
        zip.write("big.png", QByteArray((64 << 20) + 1, '\0'));
        zip.write("small.png", small);
        QVERIFY(zip.close());
    }
    Zip zip;
    QVERIFY(zip.open(archive, Zip::READ));
    QTest::ignoreMessage(QtWarningMsg, "[project] The image big.png is 67108865 bytes, more "
                                       "than the limit of 64 MiB: not loaded");
    load(parse(R"({"images": ["big.png", "small.png"]})"), &zip);
    // A picture refused while loading keeps its name with empty bytes, whereas one refused while
    // adding from a file, below, leaves no name at all.
    QCOMPARE(m_project->imageNames(), QStringList({ "big.png", "small.png" }));
    QVERIFY(m_project->imageData("big.png").isEmpty());
    QCOMPARE(m_project->imageData("small.png"), small);
    // The image's entry is the project's: deleting the image deletes it.
    QVERIFY(m_manager->keptEntries().isEmpty());

    const QString huge = m_dir->filePath("huge.png");
    QVERIFY(QFile(huge).open(QIODevice::WriteOnly));
    // Stretches the empty file to 100 << 20 = 104857600 bytes without building that much data in
    // memory.
    QVERIFY(QFile::resize(huge, (qint64(100) << 20)));
    QTest::ignoreMessage(QtWarningMsg, "[project] The image huge.png was not added: the file "
                                       "is 104857600 bytes, more than the limit of 64 MiB");
    QCOMPARE(m_project->addImage(url(huge)), QString());
    QVERIFY(!m_project->imageNames().contains("huge.png"));
}

void tst_ProjectImages::qmlProvider_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    // Scaled by the larger of the two ratios, 100/400 and 100/200, so that the result still covers
    // the request: half of 400x200 is 200x100.
    QTest::newRow("larger both ways: covers the request")
        << QSize(400, 200) << "pic.png?7" << QSize(100, 100) << QSize(200, 100);
    // The height of 50 is already below the requested 100, so covering the request would mean
    // enlarging; the picture comes back unscaled.
    QTest::newRow("wider only: full size")
        << QSize(400, 50) << "pic.png?7" << QSize(100, 100) << QSize(400, 50);
    QTest::newRow("no request: full size") << QSize(400, 200) << "pic.png?7" << QSize() << QSize(400, 200);
    QTest::newRow("id without query") << QSize(40, 20) << "pic.png" << QSize() << QSize(40, 20);
    QTest::newRow("unknown image") << QSize(40, 20) << "other.png?1" << QSize() << QSize(0, 0);
}

void tst_ProjectImages::qmlProvider()
{
    QFETCH(QSize, picture);
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_dir->filePath("pic.png")));
    m_project->addImage(m_dir->filePath("pic.png"));

    ProjectImageProvider provider(m_project.get());
    QCOMPARE(provider.imageType(), QQmlImageProviderBase::Image);
    // With this flag QML calls requestImage() outside the GUI thread, so the provider must be able
    // to read the project's bytes from there.
    QVERIFY(provider.flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading);
    // Only the unknown image has an empty expected size, so only that row may warn.
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ProjectImageProvider::requestImage "));
    QSize size;
    const QImage result = provider.requestImage(id, &size, requested);
    QCOMPARE(result.size(), expected);
    // The reported size is the picture's own, even when the result is scaled: 400x200 for the
    // first row, whose result is 200x100. For an unknown image it stays that of a default QSize,
    // -1 by -1.
    QCOMPARE(size, expected.isEmpty() ? QSize(-1, -1) : picture);
}

void tst_ProjectImages::reportPath()
{
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(m_dir->filePath("chart.png")));
    m_project->addImage(url(m_dir->filePath("chart.png")));
    ProjectImage *image = m_project->image("chart.png");

    // What a report item of the image gets: the whole picture.
    zel::ImageRefReportObject reportObject(image, QVariantMap());
    QCOMPARE(reportObject.image().size(), QSize(64, 32));
    // Asked for a size, exactly that size; an unknown name, a null image and no message.
    QSize natural;
    // The proportions are not kept here: 64x32 becomes 10x10, while the covering rule of the QML
    // provider would give 20x10.
    QCOMPARE(m_project->requestImage(image->imageUrl(), &natural, QSize(10, 10)).size(),
             QSize(10, 10));
    QCOMPARE(natural, QSize(64, 32));
    QVERIFY(m_project->requestImage(QUrl("image://images/none.png?4"), &natural, QSize()).isNull());
}

void tst_ProjectImages::colorTable()
{
    QQmlPropertyMap *colors = m_project->colors();
    const QStringList defaults = { "Titlebar", "Titlebar Text", "Button", "Button Icon",
                                   "Button Text", "Background", "Regular Text", "Alert",
                                   "Secondary", "Secondary Text", "Transparent", "Highlight" };
    QCOMPARE(m_project->colorKeys(), defaults);
    QCOMPARE(colors->value("Titlebar").toString(), QString("#38b6ab"));
    QCOMPARE(colors->value("Transparent").toString(), QString("#00ffffff"));

    // Colours set from QML are written as names, with alpha only when not opaque.
    colors->insert("Titlebar", QColor(255, 0, 0));
    colors->insert("Alert", QColor(255, 0, 0, 128));
    // Made after the two inserts, so it counts only the read below, which reports its three new
    // keys with a single signal.
    QSignalSpy keys(m_project.get(), &Project::colorKeysChanged);
    zel::JsonContext context(&m_factories, m_names.get());
    context.fromJson(m_project.get(), parse(R"({"colors": [
        {"key": "Pump", "value": "#112233"}, {"key": "", "value": "#445566"},
        {"key": "", "value": ""}, {"key": "Button", "value": "#000001"}, {"value": 5},
        {"key": "Dry"}, "text"]})"));
    QCOMPARE(keys.count(), 1);
    // Reading merges: known keys keep their places and new ones follow in document order. The
    // second empty key adds nothing, and the item that is plain text is skipped.
    QCOMPARE(m_project->colorKeys(), defaults + QStringList({ "Pump", "", "Dry" }));
    QCOMPARE(colors->value("Button").toString(), QString("#000001"));

    const QJsonArray written = context.toJson(m_project.get()).toObject().value("colors").toArray();
    // Twelve defaults and three new keys, which puts Pump at 12, the empty key at 13 and Dry at
    // 14.
    QCOMPARE(written.size(), 15);
    QCOMPARE(written.at(0), QJsonValue(QJsonObject({ { "key", "Titlebar" }, { "value", "#ff0000" } })));
    // Alpha 128 is hexadecimal 80 and is written in front of the colour.
    QCOMPARE(written.at(7), QJsonValue(QJsonObject({ { "key", "Alert" }, { "value", "#80ff0000" } })));
    // The later items without a key or a value have not overwritten the first colour stored under
    // the empty key.
    QCOMPARE(written.at(13), QJsonValue(QJsonObject({ { "key", "" }, { "value", "#445566" } })));
    QCOMPARE(written.at(14), QJsonValue(QJsonObject({ { "key", "Dry" }, { "value", "" } })));
}

void tst_ProjectImages::colorTableAfterClear()
{
    zel::JsonContext context(&m_factories, m_names.get());
    context.fromJson(m_project.get(), parse(R"({"colors": [{"key": "Pump", "value": "#112233"},
        {"key": "Titlebar", "value": "#000000"}]})"));
    // Set before the project is cleared, so the last two checks can show that both values survive
    // it.
    m_project->setColorHistory({ QColor(Qt::red) });
    m_project->setColorSaturation(20);

    // A new project: the defaults again; the foreign name stays, without a value.
    m_manager->createNewProject();
    // The twelve defaults and Pump.
    QCOMPARE(m_project->colorKeys().size(), 13);
    QCOMPARE(m_project->colorKeys().last(), QString("Pump"));
    QVERIFY(!m_project->colors()->value("Pump").isValid());
    QCOMPARE(m_project->colors()->value("Titlebar").toString(), QString("#38b6ab"));
    const QJsonArray written = context.toJson(m_project.get()).toObject().value("colors").toArray();
    QCOMPARE(written.last(), QJsonValue(QJsonObject({ { "key", "Pump" }, { "value", "" } })));
    // The picker's state belongs to the running program, not to the project.
    QCOMPARE(m_project->colorHistory(), QList<QColor>({ QColor(Qt::red) }));
    QCOMPARE(m_project->colorSaturation(), 20.0);
}

void tst_ProjectImages::colorEntries()
{
    zel::JsonContext context(&m_factories, m_names.get());
    // Made by type name with an empty object, as the colour picker does.
    auto *entry = qobject_cast<ColorEntry *>(
        context.constructFromJson("ColorEntry", QJsonObject(), m_project->colorEntries()));
    QVERIFY(entry);
    QVERIFY(!entry->color().isValid());
    entry->setName("Half red");
    entry->setColor(QColor(255, 0, 0, 128));
    // Constructing the entry does not list it, even with the list passed along; the document below
    // holds one entry because of this append.
    m_project->colorEntries()->append(entry);
    // The alpha of 128 is dropped here, unlike in the colour table, where the same colour is
    // written as #80ff0000.
    QCOMPARE(context.toJson(entry).toObject(),
             QJsonObject({ { "@type", "ColorEntry" }, { "name", "Half red" }, { "color", "#ff0000" } }));

    const QJsonObject document = context.toJson(m_project.get()).toObject();
    QCOMPARE(document.value("colorEntries").toArray().size(), 1);

    // Reading replaces the list: the translucent colour comes back opaque; an unparsable
    // colour is no colour; a missing name is empty for a new entry.
    context.fromJson(m_project.get(), parse(R"({"colorEntries": [
        {"@type": "ColorEntry", "name": "Half red", "color": "#ff0000"},
        {"@type": "ColorEntry", "name": "Bad", "color": "not a colour"},
        {"@type": "ColorEntry", "color": "#00ff00"}]})"));
    // The same list object serves until the end of the test: clearing empties it and does not
    // replace it.
    zel::ObjectListModel *entries = m_project->colorEntries();
    QCOMPARE(entries->length(), 3);
    auto at = [&](int i) { return qobject_cast<ColorEntry *>(entries->get(i)); };
    QCOMPARE(at(0)->color(), QColor(255, 0, 0));
    QCOMPARE(at(0)->color().alpha(), 255);
    QVERIFY(!at(1)->color().isValid());
    QCOMPARE(at(2)->name(), QString());
    QCOMPARE(zel::NamedObject::nameOf(at(0)), QString("Half red"));
    // No colour is written as none, so it stays none.
    QCOMPARE(context.toJson(at(1)).toObject().value("color").toString(), QString());

    QSignalSpy nameChanged(at(0), &ColorEntry::nameChanged);
    QSignalSpy colorChanged(at(0), &ColorEntry::colorChanged);
    // For an existing entry a missing name means no change, and an equal colour sends no signal,
    // so reading the same state again disturbs no listener.
    at(0)->fromJson(parse(R"({"color": "#ff0000"})"), &context);
    QCOMPARE(nameChanged.count(), 0);
    QCOMPARE(colorChanged.count(), 0);
    QCOMPARE(at(0)->name(), QString("Half red"));

    // The manager's signal alone must empty the list; no new project is created here.
    emit m_manager->clear();
    QCOMPARE(entries->length(), 0);
}

QTEST_MAIN(tst_ProjectImages)

#include "tst_project_images.moc"
