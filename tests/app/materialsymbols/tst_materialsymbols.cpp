/*
 * Checks the icon glyph table against everything built on it: the properties of MaterialSymbols,
 * the lookup by name and the two font files. Most tests walk IconFont::glyphs() or sample it, then
 * compare the result with what the QObject or QRawFont reports. Fonts are registered once per
 * process, so initTestCase must meet the first MaterialSymbols and catch the log lines then. The
 * last test starts a separate probe program in a temporary tree, because registration in this
 * process has already happened. A shared message list and a pair of thread-local counters carry
 * what the handler and operator new observe.
 */
#include "app/icons/iconfont.h"
#include "materialsymbols.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// Counts the allocations of this thread while counting is switched on: reading a glyph
// property must allocate nothing.
namespace {
// Off by default, so that allocations by Qt Test and by the setup of a test stay out of the count.
thread_local bool countAllocations = false;
// Never reset: propertyReadsAllocateNothing is the one place that switches counting on, so the
// total starts from 0 there.
thread_local int allocations = 0;
} // namespace

// Replaces the global operator new of the whole test program. Memory comes from malloc, so both
// operator delete forms below must hand it to free.
void *operator new(std::size_t size)
{
    // The count goes up before the allocation, so a failed attempt would be counted too.
    if (countAllocations)
        ++allocations;
    // malloc(0) may return null, but operator new must give a valid pointer even for size 0, hence
    // at least one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
// The sized form is replaced as well, so that a delete that passes the size also ends in free.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Texts caught by collectMessage, in order of arrival. A test clears the list before it installs
// the handler.
QStringList messages;

// Message handler that keeps just the text and drops type and context. While it is installed,
// messages are not printed.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

// One UTF-16 unit is enough: glyphTable holds the code points to at most 0xf8ff, so no surrogate
// pair is needed.
QString glyph(char16_t codepoint)
{
    return QString(QChar(codepoint));
}

// Gives the property name expected for a table name: "10k" becomes "x_10k", "delete" becomes
// "x_delete", "check" stays. The name must not be empty, because front() reads its first
// character.
QString propertyName(const char *glyphName)
{
    // Built once, since properties() calls this for each of the 3742 entries. "function" and
    // "package" are not C++ keywords and so keep their names.
    static const QSet<QString> keywords {
        "class", "delete", "explicit", "public", "switch", "try"
    };
    const QString name = QString::fromLatin1(glyphName);
    if (name.front().isDigit() || keywords.contains(name))
        return QStringLiteral("x_") + name;
    return name;
}

// Ink of one glyph of a font file at 48 px: the number of pixels it covers.
int inkPixels(const QString &fontFile, char16_t codepoint)
{
    const QRawFont font(fontFile, 48);
    const QList<quint32> indexes = font.glyphIndexesForString(QString(QChar(codepoint)));
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would be counted as ink.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Glyph paths start at the baseline and rise towards negative y. Moving the origin to row 52
    // of 64 leaves room above for a 48 px glyph and 12 rows for parts below the baseline.
    painter.translate(0, 52);
    painter.fillPath(font.pathForGlyph(indexes.value(0)), Qt::black);
    // Painting must be finished before the pixels are read.
    painter.end();
    // A pixel counts as 1 for any nonzero alpha, so the result is an area and not a sum of
    // opacities.
    int ink = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x)
            ink += qAlpha(canvas.pixel(x, y)) > 0 ? 1 : 0;
    }
    return ink;
}

// File names inside the fonts folder, used for the copies in the temporary tree and to prove that
// no resource of that name exists.
const QString outlinedName = QStringLiteral("MaterialSymbolsOutlined[FILL,GRAD,opsz,wght].ttf");
const QString filledName = QStringLiteral("MaterialSymbolsOutlinedFilled.ttf");

// Creates the target's folder, then copies. QFile::copy does not overwrite, so an existing target
// gives false. The source's permissions are applied because the copied probe must stay executable;
// owner write is added so that a copy of a read-only file can still be changed.
bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::permissions(from) | QFile::WriteOwner);
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in order of declaration; a slot ending
// in _data supplies the rows for the slot of the same name without the ending.
class tst_MaterialSymbols : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void glyphTable();
    void properties();
    void samples_data();
    void samples();
    void lookup_data();
    void lookup();
    void propertyReadsAllocateNothing();
    void fontFiles();
    void missingFontIsSilent();
    void fontFilesBesideTheProgram_data();
    void fontFilesBesideTheProgram();
};

void tst_MaterialSymbols::initTestCase()
{
    // The first singletons of the process: the fonts are registered by the first alone.
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    {
        // Two objects alive together, and a third made after both are gone: neither sharing nor
        // destruction may cause a second registration.
        MaterialSymbols first;
        MaterialSymbols second;
    }
    MaterialSymbols third;
    // The old handler returns before the comparisons, so that their failure output is printed and
    // not collected.
    qInstallMessageHandler(previous);
    // The exact list also fixes the order, outlined before filled, and rules out further messages.
    QCOMPARE(messages,
             (QStringList { QStringLiteral("Font Loaded Material Symbols Outlined"),
                            QStringLiteral("Font Loaded Material Symbols Outlined Filled") }));
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Material Symbols Outlined")));
    QVERIFY(families.contains(QStringLiteral("Material Symbols Outlined Filled")));
}

// Pins the shape of the table that the property names and the lookup rely on. The counts must be
// updated whenever the glyph set changes.
void tst_MaterialSymbols::glyphTable()
{
    const std::span<const IconGlyph> table = IconFont::glyphs();
    QCOMPARE(table.size(), 3742u);
    static const QRegularExpression nameForm(QStringLiteral("^[a-z0-9_]{2,43}$"));
    QHash<quint32, int> namesPerCodepoint;
    int digitLed = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char *name = table[i].name;
        QVERIFY2(nameForm.match(QLatin1String(name)).hasMatch(), name);
        // No table name may begin with the prefix that propertyName adds, or a renamed property
        // could clash with a real name: "x_10k" can then come from "10k" alone.
        QVERIFY2(std::strncmp(name, "x_", 2) != 0, name);
        // Strictly ascending byte order: the lookup's binary search depends on it.
        if (i > 0)
            QVERIFY2(std::strcmp(table[i - 1].name, name) < 0, name);
        // The range lies in Unicode's Private Use Area and fits a char16_t, which the casts in
        // these tests depend on.
        QVERIFY(table[i].codepoint >= 0xe003 && table[i].codepoint <= 0xf8ff);
        ++namesPerCodepoint[table[i].codepoint];
        digitLed += name[0] >= '0' && name[0] <= '9' ? 1 : 0;
    }
    // 3742 names share 3490 code points, so 252 names are extra spellings. They fall on 181 code
    // points; 0xe855, for one, is reached by "alarm", "access_alarm" and "access_alarms".
    QCOMPARE(namesPerCodepoint.size(), 3490);
    QCOMPARE(std::count_if(namesPerCodepoint.cbegin(), namesPerCodepoint.cend(),
                           [](int names) { return names > 1; }),
             181);
    // These 64 names cannot be C++ identifiers as they stand and get the prefix.
    QCOMPARE(digitLed, 64);
}

void tst_MaterialSymbols::properties()
{
    MaterialSymbols symbols;
    const QMetaObject *meta = symbols.metaObject();
    const std::span<const IconGlyph> table = IconFont::glyphs();
    // The offset skips properties inherited from QObject. What remains is fontFamily plus one
    // property for each of the 3742 entries.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 3743);

    const QMetaProperty family = meta->property(meta->propertyOffset());
    QCOMPARE(family.name(), "fontFamily");
    QVERIFY(family.isConstant());
    QCOMPARE(family.read(&symbols).toString(), QStringLiteral("Material Symbols Outlined"));

    // One constant, read-only property per table entry, in table order.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Entry i sits at offset + 1 + i, the 1 being fontFamily; entry 0, "10k", is therefore the
        // second property of the class.
        const QMetaProperty property = meta->property(meta->propertyOffset() + 1 + int(i));
        QCOMPARE(QString::fromLatin1(property.name()), propertyName(table[i].name));
        QVERIFY(property.isConstant());
        QVERIFY(!property.isWritable());
        QVERIFY(!property.hasNotifySignal());
        const QString value = property.read(&symbols).toString();
        QCOMPARE(value.size(), 1);
        QCOMPARE(quint32(value.front().unicode()), table[i].codepoint);
    }
}

// A code point of -1 marks a name that must not exist as a property, such as the unprefixed "10k",
// "delete" and "class".
void tst_MaterialSymbols::samples_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("codepoint");
    QTest::newRow("check") << "check" << 0xe5ca;
    QTest::newRow("sync") << "sync" << 0xe627;
    QTest::newRow("trending_up") << "trending_up" << 0xe8e5;
    QTest::newRow("x_10k") << "x_10k" << 0xe951;
    QTest::newRow("x_delete") << "x_delete" << 0xe92e;
    QTest::newRow("function keeps its name") << "function" << 0xf866;
    QTest::newRow("package keeps its name") << "package" << 0xe48f;
    QTest::newRow("event keeps its name") << "event" << 0xe878;
    QTest::newRow("x_class") << "x_class" << 0xe86e;
    QTest::newRow("shield") << "shield" << 0xe9e0;
    QTest::newRow("last") << "zoom_out_map" << 0xe56b;
    QTest::newRow("no 10k") << "10k" << -1;
    QTest::newRow("no delete") << "delete" << -1;
    QTest::newRow("no class") << "class" << -1;
}

void tst_MaterialSymbols::samples()
{
    QFETCH(QString, property);
    QFETCH(int, codepoint);
    MaterialSymbols symbols;
    // indexOfProperty gives -1 for an unknown name, which is what the negative rows expect.
    const int index = symbols.metaObject()->indexOfProperty(property.toLatin1().constData());
    if (codepoint < 0) {
        QCOMPARE(index, -1);
        return;
    }
    QVERIFY(index >= 0);
    QCOMPARE(symbols.metaObject()->property(index).read(&symbols).toString(),
             glyph(char16_t(codepoint)));
}

// Names here are table names, not property names: "delete" is found and "x_delete" is not. An
// empty expected string means no match.
void tst_MaterialSymbols::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("check") << "check" << glyph(0xe5ca);
    QTest::newRow("delete") << "delete" << glyph(0xe92e);
    QTest::newRow("first entry") << "10k" << glyph(0xe951);
    QTest::newRow("last entry") << "zoom_out_map" << glyph(0xe56b);
    QTest::newRow("alarm") << "alarm" << glyph(0xe855);
    QTest::newRow("access_alarm") << "access_alarm" << glyph(0xe855);
    QTest::newRow("access_alarms") << "access_alarms" << glyph(0xe855);
    QTest::newRow("function") << "function" << glyph(0xf866);
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("case differs") << "Check" << QString();
    QTest::newRow("prefix of a name") << "chec" << QString();
    QTest::newRow("trailing blank") << "check " << QString();
    QTest::newRow("property name x_delete") << "x_delete" << QString();
    QTest::newRow("property name x_10k") << "x_10k" << QString();
    // This and the next two rows land outside the table's sorted range, where a binary search
    // could step past either end.
    QTest::newRow("after the last entry") << "zoom_out_mapz" << QString();
    QTest::newRow("far after the last") << "zzz" << QString();
    QTest::newRow("before the first entry") << "0" << QString();
    QTest::newRow("non-ASCII") << QString::fromUtf8("ch\u00e9ck") << QString();
    // The length 7 is given because the text would otherwise end at the NUL. A lookup that
    // compared it as a C string would wrongly find "check".
    QTest::newRow("embedded NUL") << QString::fromLatin1("check\0x", 7) << QString();
}

void tst_MaterialSymbols::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    MaterialSymbols symbols;
    const QString found = symbols.lookupCodepoint(name);
    QCOMPARE(found, expected);
    // The string lookup and the pointer lookup must agree on what counts as unknown.
    QCOMPARE(found.isEmpty(), IconFont::find(name) == nullptr);
}

void tst_MaterialSymbols::propertyReadsAllocateNothing()
{
    MaterialSymbols symbols;
    const QMetaObject *meta = symbols.metaObject();
    const QMetaProperty check = meta->property(meta->indexOfProperty("check"));
    // The same static data on every read.
    QCOMPARE(check.read(&symbols).toString().constData(),
             check.read(&symbols).toString().constData());

    // Gathered before counting starts, because growing the list allocates.
    QList<QMetaProperty> glyphProperties;
    for (int i = meta->propertyOffset() + 1; i < meta->propertyCount(); ++i)
        glyphProperties.append(meta->property(i));
    // The summed length proves that each read gave its one character; empty results would also
    // allocate nothing, yet would fail here.
    qsizetype length = 0;
    countAllocations = true;
    for (const QMetaProperty &property : std::as_const(glyphProperties))
        length += property.read(&symbols).toString().size();
    // Counting stops before the comparisons, which may allocate themselves.
    countAllocations = false;
    QCOMPARE(length, 3742);
    QCOMPARE(allocations, 0);
}

void tst_MaterialSymbols::fontFiles()
{
    // Files of a native path, which the font database maps, beside the program's folder; not
    // resources, which it would copy into memory whole.
    QCOMPARE(IconFont::fontDirectory(),
             QDir::cleanPath(QCoreApplication::applicationDirPath()
                             + QStringLiteral("/../share/zel/fonts")));
    const QString outlinedFile = IconFont::outlinedFontFile();
    const QString filledFile = IconFont::filledFontFile();
    for (const QString &file : { outlinedFile, filledFile }) {
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        QVERIFY2(QFileInfo(file).isNativePath(), qPrintable(file));
    }
    QVERIFY(!QResource(QStringLiteral(":/app/icons/") + outlinedName).isValid());
    QVERIFY(!QResource(QStringLiteral(":/app/icons/") + filledName).isValid());
    // QRawFont reads the file directly, so the family name and the coverage below come from the
    // file and not from the fonts registered earlier.
    const QRawFont outlined(outlinedFile, 24);
    const QRawFont filled(filledFile, 24);
    QCOMPARE(outlined.familyName(), QStringLiteral("Material Symbols Outlined"));
    QCOMPARE(filled.familyName(), QStringLiteral("Material Symbols Outlined Filled"));
    // Every codepoint of the table is in both fonts.
    for (const IconGlyph &entry : IconFont::glyphs()) {
        QVERIFY2(outlined.supportsCharacter(QChar(char16_t(entry.codepoint))), entry.name);
        QVERIFY2(filled.supportsCharacter(QChar(char16_t(entry.codepoint))), entry.name);
    }
    // The filled instance is filled: more ink than the outline of the same glyph.
    for (const char16_t codepoint : { u'\ue9e0', u'\ue87e', u'\ue9b2' }) { // shield, favorite, home
        const int outlineInk = inkPixels(outlinedFile, codepoint);
        const int filledInk = inkPixels(filledFile, codepoint);
        // A blank outline would make the ratio below trivial, since any ink exceeds 0.
        QVERIFY2(outlineInk > 0, qPrintable(QString::number(codepoint, 16)));
        // The filled glyph needs more than one and a half times the ink, in integer arithmetic:
        // for an outline of 201 pixels the limit is 301, so 302 passes.
        QVERIFY2(filledInk > outlineInk * 3 / 2,
                 qPrintable(QStringLiteral("%1: %2 vs %3")
                                .arg(QString::number(codepoint, 16))
                                .arg(filledInk)
                                .arg(outlineInk)));
    }
}

// addFont itself reports a missing file by returning -1 and logs nothing. Loading a good file in
// the same capture shows that the handler was working.
void tst_MaterialSymbols::missingFontIsSilent()
{
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const int id = IconFont::addFont(IconFont::fontDirectory() + QStringLiteral("/NoSuchFont.ttf"));
    const int loaded = IconFont::addFont(IconFont::filledFontFile());
    qInstallMessageHandler(previous);
    QCOMPARE(id, -1);
    QVERIFY(loaded != -1);
    QCOMPARE(messages,
             QStringList { QStringLiteral("Font Loaded Material Symbols Outlined Filled") });
    // Takes back just the extra registration made here; the one from initTestCase has its own id.
    QFontDatabase::removeApplicationFont(loaded);
    MaterialSymbols symbols;
    QCOMPARE(symbols.fontFamily(), QStringLiteral("Material Symbols Outlined"));
}

// Each column says how one font file is placed: copied, left out, or replaced by text. With "none"
// twice the fonts folder is never created.
void tst_MaterialSymbols::fontFilesBesideTheProgram_data()
{
    QTest::addColumn<QString>("outlined"); // "copy", "none" or "garbage"
    QTest::addColumn<QString>("filled");
    QTest::newRow("both beside the program") << "copy" << "copy";
    QTest::newRow("no fonts folder") << "none" << "none";
    QTest::newRow("outlined font missing") << "none" << "copy";
    QTest::newRow("filled font not a font") << "copy" << "garbage";
}

// A program copied into an installation-like tree elsewhere finds the fonts from its own folder;
// one whose font files are missing or broken says which and runs on.
void tst_MaterialSymbols::fontFilesBesideTheProgram()
{
    QFETCH(QString, outlined);
    QFETCH(QString, filled);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The program sees its folder without links, and names the fonts from there.
    const QString base = QFileInfo(root.path()).canonicalFilePath();
    // The tree mirrors an installation: from bin, the path ../share/zel/fonts leads to the folder
    // filled below.
    const QString program = base + QStringLiteral("/bin/iconfont_probe");
    QVERIFY(copyFile(QStringLiteral(ICONFONT_PROBE), program));
    const QString fonts = base + QStringLiteral("/share/zel/fonts");
    QStringList expectedWarnings;
    QStringList expectedFamilies;
    // Puts one font file in place and records what the probe should then say. Calls must follow
    // the probe's order, outlined first, because both expected lists are compared in sequence.
    const auto place = [&](const QString &how, const QString &name, const QString &source,
                           const QString &family) {
        const QString target = fonts + QLatin1Char('/') + name;
        if (how == QLatin1String("copy")) {
            QVERIFY(copyFile(source, target));
            expectedFamilies.append(family + QStringLiteral(": registered"));
            return;
        }
        if (how == QLatin1String("garbage")) {
            QDir().mkpath(fonts);
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Starts with the signature of an OpenType font, so the file fails for its content and
            // not for its first four bytes.
            file.write("OTTO and then no tables at all\n");
        }
        // Reached by "none" and "garbage" alike: a missing and a broken file give the same
        // warning, with the full path.
        expectedWarnings.append(QStringLiteral("[icons] The icon font %1 is missing or not a "
                                               "font: icons show as empty boxes")
                                    .arg(target));
        expectedFamilies.append(family + QStringLiteral(": absent"));
    };
    place(outlined, outlinedName, IconFont::outlinedFontFile(), IconFont::family());
    place(filled, filledName, IconFont::filledFontFile(), IconFont::filledFamily());

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the probe run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(program, {});
    QVERIFY(probe.waitForFinished(30000));
    // A crash would show as CrashExit. Exit code 0 is expected even with both fonts absent.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // The probe ends each line with a newline, so the split leaves an empty last part that must be
    // dropped.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                    Qt::SkipEmptyParts),
             expectedFamilies);
    // Other lines on standard error, such as those of the platform plugin, are ignored; the icon
    // warnings must match in number and order.
    QStringList warnings;
    for (const QString &line : QString::fromUtf8(probe.readAllStandardError()).split(u'\n')) {
        if (line.startsWith(QLatin1String("[icons]")))
            warnings.append(line);
    }
    QCOMPARE(warnings, expectedWarnings);
}

QTEST_MAIN(tst_MaterialSymbols)
#include "tst_materialsymbols.moc"
