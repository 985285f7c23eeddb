// The software manual as the build writes it beside the programs, read back with poppler's
// pdfinfo and pdftotext, and the main menu's "Help..." in the real main window, started by the
// program's own start-up with HOME and the XDG folders in a temporary folder. The desktop's
// handler of "file" URLs is a recorder, so no viewer is started.

#include "../inprogramtest.h"

#include "app/main/startup.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMetaEnum>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// The help tests expect the program to open exactly this path, so the file read here and the one
// the program resolves must be the same.
const QString ManualPdf = QStringLiteral(ZEL_MANUAL_PDF);

// What a child process left behind. An exitCode of -1 with empty texts means that it did not
// start, crashed or ran past the time limit.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for at most 60 seconds. The outputs are filled in only after a
// normal exit, whatever its code, so a caller must check exitCode before it reads anything into an
// empty text.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The text of every page, in page order (pdftotext ends each page with a form feed).
QStringList pageTexts(const QString &pdf, bool layout)
{
    QStringList arguments;
    // The layout mode keeps a contents entry and its page number on one line, which the pattern in
    // tableOfContents needs. Without it the text comes in reading order.
    if (layout)
        arguments << QStringLiteral("-layout");
    // The dash sends the text to standard output, where run collects it, so no file is written.
    arguments << pdf << QStringLiteral("-");
    const Run result = run(QStringLiteral(ZEL_PDFTOTEXT), arguments);
    if (result.exitCode != 0)
        return {};
    // The form feed after the last page leaves one empty piece: "A\fB\f" splits into "A", "B" and
    // "". Dropping just that piece makes the list as long as the document, with page n at index n
    // - 1.
    QStringList pages = result.out.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Line breaks and runs of spaces as single spaces: a quoted text may wrap anywhere.
QString flattened(const QString &text)
{
    return text.simplified();
}

// A file that cannot be opened reads as an empty one; a caller that has to know the difference
// must check for itself, as programTexts does.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sorted by name, so the number at the front of a file name sets the chapter order that
// tableOfContents relies on. A missing folder gives an empty list.
QStringList chapterFiles()
{
    const QDir folder(QStringLiteral(ZEL_MANUAL_SOURCE_DIR));
    QStringList files;
    for (const QString &name : folder.entryList({ QStringLiteral("*.md") }, QDir::Files,
                                                QDir::Name))
        files << folder.filePath(name);
    return files;
}

// One Markdown heading: level is the number of "#" signs, and text is what follows them, without
// the spaces around it.
struct Heading
{
    int level;
    QString text;
};

// The headings of the chapters down to `deepest` ("#" is 1), in order; lines inside code blocks
// are no headings.
QList<Heading> chapterHeadings(int deepest = 2)
{
    // With deepest 2 the pattern takes one or two "#" and then needs a space, so "## Below" gives
    // level 2 and "Below", while "### Detail" does not match at all. The lazy group leaves
    // trailing blanks, a carriage return included, out of the text.
    const QRegularExpression heading(
            QStringLiteral("^(#{1,%1}) +(.+?)\\s*$").arg(deepest));
    QList<Heading> headings;
    for (const QString &file : chapterFiles()) {
        // Starts afresh for each chapter, so a code block left open in one file cannot hide the
        // headings of the next.
        bool code = false;
        const QStringList lines = readFile(file).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            // A fence line opens or closes a block, with or without a language name after the
            // backticks. It has to be looked at before the test on code below, or a block would
            // never end.
            if (line.startsWith(QLatin1String("```"))) {
                code = !code;
                continue;
            }
            if (code || line.startsWith(QLatin1String("    ")))
                continue;
            const QRegularExpressionMatch match = heading.match(line);
            if (match.hasMatch())
                headings.append({ int(match.captured(1).size()), match.captured(2) });
        }
    }
    return headings;
}

// Every QML file of the two programs, read once.
const QMap<QString, QString> &programQml()
{
    // Filled on the first call and kept, because definitionOf goes through all these texts again
    // for every key. The map is ordered by path, so the first match found is the same in each run.
    static const QMap<QString, QString> files = [] {
        QMap<QString, QString> result;
        for (const char *root : { "app", "zelconfig" }) {
            QDir folder(QStringLiteral(ZEL_SOURCE_DIR "/") + QLatin1String(root));
            // Folders still to be read wait in this list, which takes the place of recursion:
            // subfolders are added at the end while the first entry is taken off.
            QStringList pending { folder.path() };
            while (!pending.isEmpty()) {
                const QDir dir(pending.takeFirst());
                for (const QFileInfo &info :
                     dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
                    if (info.isDir())
                        pending << info.filePath();
                    else if (info.suffix() == QLatin1String("qml"))
                        result.insert(info.filePath(), readFile(info.filePath()));
                }
            }
        }
        return result;
    }();
    return files;
}

// Where the program's QML defines `key`: a literal shortcut or key sequence, a standard key
// whose bindings on this platform hold it, or a key handler that compares the named key and
// the same modifiers. Empty when nowhere.
QString definitionOf(const QKeySequence &key)
{
    // The three ways are tried file by file, and the first match is returned with its file path
    // for a readable result. Only the first combination of the key is taken apart for the handler
    // search, so callers pass sequences of a single combination.
    const QMetaEnum standardKeys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    const QKeyCombination combination = key[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Gives the enumerator's name, such as "Key_F4", which QML writes as "Qt.Key_F4".
    const QString keyName = QString::fromLatin1(
            QMetaEnum::fromType<Qt::Key>().valueToKey(combination.key()));
    // The backslash before the last quote matters to C++, not to the pattern: without it the
    // bracket and quote together would end the raw string there.
    static const QRegularExpression literal(
            QStringLiteral(R"((?:shortcut|sequence|shortcutSequence)\s*:\s*"([^"]+)\")"));
    static const QRegularExpression standard(QStringLiteral(R"(StandardKey\.(\w+))"));
    for (auto it = programQml().cbegin(); it != programQml().cend(); ++it) {
        const QString &text = it.value();
        for (const QRegularExpressionMatch &match : literal.globalMatch(text)) {
            // Compared as key sequences and not as text, so that "Shift+Ctrl+S" in the QML equals
            // "Ctrl+Shift+S" in the manual.
            if (QKeySequence(match.captured(1)) == key)
                return it.key() + QStringLiteral(": ") + match.captured(0);
        }
        for (const QRegularExpressionMatch &match : standard.globalMatch(text)) {
            bool ok = false;
            const int value = standardKeys.keyToValue(match.captured(1).toLatin1(), &ok);
            // The bindings come from the platform theme, so the outcome depends on the theme that
            // main sets. A name that is no standard key leaves ok false and is passed over.
            if (ok && QKeySequence::keyBindings(QKeySequence::StandardKey(value)).contains(key))
                return it.key() + QStringLiteral(": ") + match.captured(0);
        }
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            // The character after the name must be a bracket, a space or a colon, as in "===
            // Qt.Key_F1)" or "case Qt.Key_F1:". Without it a search for Key_F1 would also accept
            // Key_F10.
            if (!line.contains(QStringLiteral("Qt.") + keyName + QLatin1Char(')'))
                && !line.contains(QStringLiteral("Qt.") + keyName + QLatin1Char(' '))
                && !line.contains(QStringLiteral("Qt.") + keyName + QLatin1Char(':')))
                continue;
            // The modifiers are read from the same line as the key. The name ctrlShift stands for
            // both of them, so it counts here and again for control below.
            const bool shift = line.contains(QLatin1String("ShiftModifier"))
                    || line.contains(QLatin1String("ctrlShift"));
            // "ctrl &&" counts as control only on a line without shift. A line that names no
            // modifier at all gives false twice and so matches the bare key.
            const bool control = shift ? line.contains(QLatin1String("ControlModifier"))
                            || line.contains(QLatin1String("ctrlShift"))
                                       : line.contains(QLatin1String("ControlModifier"))
                            || line.contains(QLatin1String("ctrl &&"));
            // Both modifiers have to agree exactly: a handler for Ctrl+S does not define S, nor
            // the other way round. A key with Alt is turned down here, since the line is not
            // searched for Alt.
            if (shift == modifiers.testFlag(Qt::ShiftModifier)
                && control == modifiers.testFlag(Qt::ControlModifier)
                && !modifiers.testFlag(Qt::AltModifier))
                return it.key() + QStringLiteral(": ") + line.trimmed();
        }
    }
    return {};
}

// Takes the URLs the program hands to the desktop in place of a viewer.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Grows with each URL, in order. A test clears it before it triggers the action, so that it
    // sees its own URLs only.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name "open" given in initTestCase, so it must stay a slot
    // of that name that takes one QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// The PDF is read once at the start into m_pages; the last test moves the file away for a while,
// which does not disturb those texts.
class tst_Manual : public QObject
{
    Q_OBJECT

public:
    explicit tst_Manual(QQmlApplicationEngine &engine)
        : m_engine(engine)
    {
    }

private slots:
    void initTestCase();
    void documentInfo();
    void tableOfContents();
    void everyHeadingIsPrinted();
    void programTexts_data();
    void programTexts();
    void shortcutsExistInTheProgram();
    void toolInputs_data();
    void toolInputs();
    void helpOpensTheBuiltManual();
    void helpWithoutTheManualNamesThePath();
    void cleanupTestCase();

private:
    QObject *helpAction() const;
    QObject *openDialog(const QString &title) const;

    QQmlApplicationEngine &m_engine;
    // Belongs to the engine's object tree and is only borrowed here; set in initTestCase.
    QQuickWindow *m_window = nullptr;
    // Registered with QDesktopServices from initTestCase to cleanupTestCase.
    UrlRecorder m_urls;
    // The text of the manual in layout mode, one entry for each page: page n is at index n - 1.
    // Not changed after initTestCase.
    QStringList m_pages;
};

void tst_Manual::initTestCase()
{
    QVERIFY2(QFileInfo::exists(ManualPdf), qPrintable(ManualPdf));
    // A main.qml that failed to load would leave no root object, and first() below must not be
    // called on an empty list.
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Set before any test triggers the help action; from here on each "file" URL goes to the
    // recorder.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    m_pages = pageTexts(ManualPdf, true);
    QVERIFY(!m_pages.isEmpty());
}

void tst_Manual::cleanupTestCase()
{
    // The recorder is a member and goes with this object, so the handler is taken off while both
    // still exist.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_Manual::documentInfo()
{
    const Run info = run(QStringLiteral(ZEL_PDFINFO), { ManualPdf });
    QCOMPARE(info.exitCode, 0);
    // Picks one value out of pdfinfo's lines of the form "Pages:   24", here "24". The multiline
    // option lets the pattern match at each line, and the colon tells "Pages" from "Page size". A
    // field that is absent gives an empty string.
    const auto field = [&](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(info.out).captured(1).trimmed();
    };
    QCOMPARE(field("Title"),
             QStringLiteral("ZEL-001 Software Manual - Orvane Tessel ZEL 1.14.21"));
    QCOMPARE(field("Creator"), QStringLiteral("Orvane Tessel ZEL 1.14.21"));
    QVERIFY2(field("Page size").endsWith(QLatin1String("(A4)")), qPrintable(field("Page size")));
    const int pages = field("Pages").toInt();
    QVERIFY2(pages >= 20, qPrintable(field("Pages")));
    // Ties pdfinfo's count to the pages pdftotext gave, which keeps every index in the loop below
    // within the list.
    QCOMPARE(m_pages.size(), pages);

    // The footer of every page, the title page first.
    for (int k = 1; k <= pages; ++k) {
        // With 24 pages, k = 3 looks for "Page 3/24" in the entry at index 2.
        const QString footer = QStringLiteral("Page %1/%2").arg(k).arg(pages);
        QVERIFY2(m_pages.at(k - 1).contains(footer), qPrintable(footer));
        QVERIFY(m_pages.at(k - 1).contains(QLatin1String("ZEL-001 Software Manual")));
    }
    // The title stands on several lines of the page; flattened makes one line of them for the
    // comparison.
    const QString title = flattened(m_pages.first());
    QVERIFY2(title.startsWith(QLatin1String(
                     "Orvane Tessel ZEL ZEL-001 Software Manual Version 1.14.21")),
             qPrintable(title));
    QVERIFY(flattened(m_pages.at(1)).startsWith(QLatin1String("Contents")));

    // Screenshots print at 150 dpi, or finer where they are narrowed to the page.
    const Run images = run(QStringLiteral(ZEL_PDFIMAGES), { QStringLiteral("-list"), ManualPdf });
    QCOMPARE(images.exitCode, 0);
    // The first two lines of the listing are the column names and a rule of dashes.
    const QStringList rows = images.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!rows.isEmpty());
    for (const QString &row : rows) {
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        const QStringList columns = row.simplified().split(QLatin1Char(' '));
        // "object ID" fills two columns, which puts x-ppi at index 12 and y-ppi at 13. The size is
        // checked first so that at(12) cannot run past a short row.
        QVERIFY2(columns.size() > 13, qPrintable(row));
        // One below 150, to allow for rounding in the printed figure. A column that is no number
        // reads as 0 and fails.
        QVERIFY2(columns.at(12).toInt() >= 149, qPrintable(row));
    }
}

// Each heading is listed in the contents in the chapters' order, and the page given there is
// the page where the heading stands.
void tst_Manual::tableOfContents()
{
    const QList<Heading> headings = chapterHeadings();
    // Without a lower bound, a folder that yields no headings would let the loop below pass with
    // nothing compared, and headings.first() would have no element to give.
    QVERIFY(headings.size() >= 18 * 2);
    QCOMPARE(std::count_if(headings.cbegin(), headings.cend(),
                           [](const Heading &h) { return h.level == 1; }),
             qsizetype(chapterFiles().size()));

    // The contents run from the second page to the page before the first chapter, whose
    // first line is its heading.
    const auto firstLine = [](const QString &page) {
        const QStringList lines = page.split(QLatin1Char('\n'));
        for (const QString &l : lines) {
            if (!l.trimmed().isEmpty())
                return l.trimmed();
        }
        return QString();
    };
    QStringList contentsLines;
    // An index, so 1 is the second page. If the contents fill pages 2 and 3, the loop stops at
    // index 3 and firstChapterPage becomes 4. Running to the end means that no page starts with
    // the first heading.
    int page = 1;
    for (; page < m_pages.size() && firstLine(m_pages.at(page)) != headings.first().text; ++page)
        contentsLines += m_pages.at(page).split(QLatin1Char('\n'));
    QVERIFY(page < m_pages.size());
    const int firstChapterPage = page + 1;

    // The search for a heading starts after the entry of the one before. This checks the order,
    // and lets two headings with the same text each find their own entry.
    int line = 0;
    int lastPage = firstChapterPage;
    for (const Heading &heading : headings) {
        // The heading is escaped because it may hold characters with a meaning in a pattern, such
        // as brackets or dots. An entry is the heading, blanks and a number, with nothing else on
        // the line.
        const QRegularExpression entry(QStringLiteral("^\\s*%1\\s+(\\d+)\\s*$")
                                               .arg(QRegularExpression::escape(heading.text)));
        int found = -1;
        for (int i = line; i < contentsLines.size(); ++i) {
            const QRegularExpressionMatch match = entry.match(contentsLines.at(i));
            if (match.hasMatch()) {
                found = match.captured(1).toInt();
                line = i + 1;
                break;
            }
        }
        QVERIFY2(found > 0, qPrintable(QStringLiteral("not in the contents: ") + heading.text));
        // Page numbers may repeat but not go back, as several headings can share a page. The upper
        // bound also makes found - 1 a valid index just below.
        QVERIFY2(found >= lastPage && found <= m_pages.size(), qPrintable(heading.text));
        lastPage = found;
        const QStringList pageLines = m_pages.at(found - 1).split(QLatin1Char('\n'));
        // The whole line has to equal the heading; a mention of the same words in running text
        // does not count.
        const bool onPage = std::any_of(pageLines.cbegin(), pageLines.cend(),
                                        [&](const QString &l) {
                                            return l.trimmed() == heading.text;
                                        });
        QVERIFY2(onPage, qPrintable(QStringLiteral("%1 is not on page %2")
                                            .arg(heading.text)
                                            .arg(found)));
    }
}

// Every heading of every level stands on a page of its own line: text the Markdown swallows (as
// HTML would a "<name>") takes the headings after it along.
void tst_Manual::everyHeadingIsPrinted()
{
    const QList<Heading> headings = chapterHeadings(6);
    // Shows that level 3 headings were really collected; otherwise this test could pass on the two
    // levels that tableOfContents already covers.
    QVERIFY(std::any_of(headings.cbegin(), headings.cend(),
                        [](const Heading &h) { return h.level == 3; }));
    // The lines of all pages together, for a quick lookup. Lines are compared whole, so a heading
    // has to be printed on a single line to be found.
    QSet<QString> printed;
    for (const QString &page : std::as_const(m_pages)) {
        const QStringList lines = page.split(QLatin1Char('\n'));
        for (const QString &line : lines)
            printed.insert(line.trimmed());
    }
    for (const Heading &heading : headings)
        QVERIFY2(printed.contains(heading.text), qPrintable(heading.text));
}

void tst_Manual::programTexts_data()
{
    // Each row pairs a text quoted in the manual with the file that shows it, the path being
    // relative to the source folder.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");

    const QString menu = QStringLiteral("app/main/BurgerMenu.qml");
    const QString dropDown = QStringLiteral("app/main/BurgerMenuDropDown.qml");
    const QString window = QStringLiteral("app/main/main.qml");
    const QString shell = QStringLiteral("app/main/shellcontroller.cpp");
    const QString zelconfig = QStringLiteral("zelconfig/main.qml");
    const QString classes = QStringLiteral("doc/help/ClassDescriptions.json");
    const QList<QPair<QString, QString>> rows {
        { QStringLiteral("Preferences..."), menu },
        { QStringLiteral("Full screen"), menu },
        { QStringLiteral("User Profile..."), menu },
        { QStringLiteral("Logout..."), menu },
        { QStringLiteral("New Project..."), menu },
        { QStringLiteral("Open Project..."), menu },
        { QStringLiteral("Recent Projects..."), dropDown },
        { QStringLiteral("Save Project As..."), menu },
        { QStringLiteral("Save Copy As..."), menu },
        { QStringLiteral("Load historic data..."), menu },
        { QStringLiteral("Clear historic data..."), menu },
        { QStringLiteral("Help..."), menu },
        { QStringLiteral("About..."), menu },
        { QStringLiteral("Clear Menu"), dropDown },
        { QStringLiteral("Open an existing project"), menu },
        { QStringLiteral("Are you sure you want to clear all historic data?"), menu },
        { QStringLiteral("The software manual is missing:"), menu },
        { QStringLiteral("Login ("), QStringLiteral("app/main/LoginPopup.qml") },
        { QStringLiteral("Your password has expired, please change your password now."),
          QStringLiteral("app/main/LoginPopup.qml") },
        { QStringLiteral("Invalid user or password, please try again."),
          QStringLiteral("app/main/LoginPopupContents.qml") },
        { QStringLiteral("Password requirements not met"),
          QStringLiteral("app/core/accounts/accountmanager.cpp") },
        { QStringLiteral("Edit Users and Roles"),
          QStringLiteral("app/configeditor/LoginProviderEditDialog.qml") },
        { QStringLiteral("Force password change on Logon"),
          QStringLiteral("app/configeditor/UserEditor.qml") },
        { QStringLiteral("STOP [F4]"), window },
        { QStringLiteral("ABORT [F8]"), window },
        { QStringLiteral("System is connected and ready to receive commands"), window },
        { QStringLiteral("Close without saving?"), shell },
        { QStringLiteral("Close while system is active?"), shell },
        { QStringLiteral("Open failed"), window },
        { QStringLiteral("Project incompatibility detected"), shell },
        { QStringLiteral("Show hidden parameters"),
          QStringLiteral("app/bottompanel/ParametersTab.qml") },
        { QStringLiteral("Are you sure you want to remove this Trigger?"),
          QStringLiteral("app/propertyeditor/ListDelegateEditTrigger.qml") },
        { QStringLiteral("Edge, Rising (False → True)"), classes },
        { QStringLiteral("Allow running this program concurrently with other programs."),
          QStringLiteral("app/automation/ProgramPropertiesDialog.qml") },
        { QStringLiteral("Please Enter User Credentials"),
          QStringLiteral("app/main/RequestUserCredentialsDialog.qml") },
        { QStringLiteral("Open flowsheet in external window."),
          QStringLiteral("app/flowsheet/FlowSheetTab.qml") },
        { QStringLiteral("Edit dashboard (E)"), QStringLiteral("app/dashboard/DashboardTab.qml") },
        { QStringLiteral("Log filename prefix (can include a path)"),
          QStringLiteral("app/automation/delegate/CmdLogStart.qml") },
        { QStringLiteral("Select parameters to plot on the Y axis"),
          QStringLiteral("app/dashboard/TileGraphView.qml") },
        { QStringLiteral("Overwrite?"), QStringLiteral("app/dialogs/SaveFileDialog.qml") },
        { QStringLiteral("Save project on exit"),
          QStringLiteral("app/projectsettings/UserProfile.qml") },
        { QStringLiteral("The configuration program could not be started:"),
          QStringLiteral("app/projectsettings/SecuritySettings.qml") },
        { QStringLiteral("Save changes?"), zelconfig },
        { QStringLiteral("ZEL System Configuration (*.json)"), zelconfig },
        { QStringLiteral("Modbus TCP Network or Gateway"), classes },
        { QStringLiteral("Request timeout [ms]"), classes },
        { QStringLiteral("Allowed clients"), classes },
        { QStringLiteral("Group that reads config.json"), classes },
        { QStringLiteral("Remote write from"), QStringLiteral("app/main/startup.cpp") },
    };
    for (const auto &[text, source] : rows)
        QTest::newRow(qPrintable(text)) << text << source;
}

// The manual quotes what the program shows, as the source that shows it has it.
void tst_Manual::programTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    // The text is sought in the raw source, so a row must quote it just as it is written there: a
    // text split over two string literals would not be found.
    const QString code = readFile(QStringLiteral(ZEL_SOURCE_DIR "/") + source);
    QVERIFY2(!code.isEmpty(), qPrintable(source));
    QVERIFY2(code.contains(text), qPrintable(QStringLiteral("not in ") + source));
    // This function runs once for each row, so the flattened manual is kept between the calls.
    // Runs of spaces are gone from it, and a row's text must therefore have single spaces as well.
    static const QString manual = flattened(m_pages.join(QLatin1Char(' ')));
    QVERIFY2(manual.contains(text), "not in the manual");
}

// Every key of the manual's shortcut table is defined by the program.
void tst_Manual::shortcutsExistInTheProgram()
{
    // The table is read from the Markdown and not from the PDF, where the cells would no longer
    // have their bars.
    const QString chapter = readFile(QStringLiteral(ZEL_MANUAL_SOURCE_DIR "/17-shortcuts.md"));
    // Takes rows of three cells and captures the first: "| F4 | a | b |" gives "F4". The header
    // row and the row of dashes have the same shape and are dropped in the loop.
    static const QRegularExpression row(QStringLiteral(R"(^\| ([^|]+?) \| [^|]+ \| [^|]+ \|$)"),
                                        QRegularExpression::MultilineOption);
    QStringList keys;
    for (const QRegularExpressionMatch &match : row.globalMatch(chapter)) {
        const QString key = match.captured(1);
        if (key != QLatin1String("Key") && !key.startsWith(QLatin1Char('-')))
            keys << key;
    }
    // A change to the table's format would make the pattern miss rows; this bound turns that into
    // a failure instead of a shorter check.
    QVERIFY2(keys.size() >= 30, qPrintable(keys.join(QLatin1Char(' '))));
    for (const QString &key : std::as_const(keys)) {
        const QKeySequence sequence(key, QKeySequence::PortableText);
        // definitionOf looks at one combination only, so a sequence of several is refused. The
        // count comes first because sequence[0] needs an element.
        QVERIFY2(sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown,
                 qPrintable(QStringLiteral("not a key: ") + key));
        QVERIFY2(!definitionOf(sequence).isEmpty(),
                 qPrintable(QStringLiteral("the program defines no ") + key));
    }
    // A key the program does not define is found missing.
    QVERIFY(definitionOf(QKeySequence(QStringLiteral("Ctrl+Shift+F9"))).isEmpty());
    QVERIFY(definitionOf(QKeySequence(QStringLiteral("Alt+E"))).isEmpty());
}

void tst_Manual::toolInputs_data()
{
    // The first "=" ends the name, so the text after it may hold further ones.
    QTest::addColumn<QStringList>("files"); // name=text
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("shown"); // texts of the written manual

    // The picture stands on the fifth line of the chapter, the number the warning must give. A
    // missing picture is no error: exit code 0, and its description is printed in its place.
    QTest::newRow("broken picture link")
            << QStringList { QStringLiteral("01-plant.md=# The plant\n\nThe reactor:\n\n"
                                            "![Reactor overview](images/reactor.png)\n\n"
                                            "More text after the picture.\n") }
            << true << 0
            << QStringLiteral("zel_manual: warning: 01-plant.md:5: image not found: "
                              "images/reactor.png")
            << QStringList { QStringLiteral("The plant"), QStringLiteral("Reactor overview"),
                             QStringLiteral("More text after the picture.") };
    // The second chapter holds only blanks and line breaks, which must count as empty.
    QTest::newRow("empty chapter")
            << QStringList { QStringLiteral("01-plant.md=# The plant\n\nText.\n"),
                             QStringLiteral("02-empty.md= \n\n") }
            << true << 0 << QStringLiteral("zel_manual: warning: 02-empty.md: the chapter is empty")
            << QStringList { QStringLiteral("The plant"), QStringLiteral("Text.") };
    // The brackets must come out as written, and the heading after them must still be there.
    // "Below More text." is the heading and its paragraph joined by flattened.
    QTest::newRow("angle brackets")
            << QStringList { QStringLiteral("01-plant.md=# The plant\n\nThe dialog \"<name> "
                                            "Properties\" shows <b>the rest</b>.\n\n"
                                            "## Below\n\nMore text.\n") }
            << true << 0 << QString()
            << QStringList { QStringLiteral("\"<name> Properties\" shows <b>the rest</b>."),
                             QStringLiteral("Below More text.") };
    // The folder is there, but its one file is no *.md file, which makes this an error and not a
    // warning.
    QTest::newRow("no chapters")
            << QStringList { QStringLiteral("notes.txt=# Not a chapter\n") } << true << 1
            << QStringLiteral("holds no chapter (*.md)") << QStringList();
    QTest::newRow("no folder") << QStringList() << false << 1 << QStringLiteral("is missing")
                               << QStringList();
}

// Broken input is named; what can be written is written, and an error leaves the file that was
// there as it was.
void tst_Manual::toolInputs()
{
    QFETCH(QStringList, files);
    QFETCH(bool, folderExists);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("manual"));
    // Without this the path is still handed to the tool, but nothing exists there.
    if (folderExists) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &file : std::as_const(files)) {
            const qsizetype equals = file.indexOf(QLatin1Char('='));
            // Closed at the end of each round, so the text is on disk before the tool starts.
            QFile out(folder + QLatin1Char('/') + file.left(equals));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.mid(equals + 1).toUtf8());
        }
    }
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QByteArray before = "an earlier manual";
    {
        // The inner braces close this file before the tool runs; otherwise its bytes could still
        // be in the buffer.
        QFile earlier(pdf);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(before);
    }

    const Run result = run(QStringLiteral(ZEL_MANUAL_TOOL), { folder, pdf });
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // On an error the message must name the folder, the earlier file must keep its bytes, and no
    // ".part" file may stay beside it. There is no new manual to read, so the test ends here.
    if (exitCode != 0) {
        QVERIFY2(result.err.contains(QStringLiteral("zel_manual: error: the manual's folder ")
                                     + folder),
                 qPrintable(result.err));
        QFile earlier(pdf);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), before);
        QVERIFY(!QFileInfo::exists(pdf + QStringLiteral(".part")));
        return;
    }
    // Reading order is enough here, as the expected texts are sought in one flattened string.
    const QString text = flattened(pageTexts(pdf, false).join(QLatin1Char(' ')));
    for (const QString &expected : std::as_const(shown))
        QVERIFY2(text.contains(expected), qPrintable(expected));
}

// Found by objectName, so a renamed action gives a null pointer.
QObject *tst_Manual::helpAction() const
{
    return m_window->findChild<QObject *>(QStringLiteral("helpAction"));
}

QObject *tst_Manual::openDialog(const QString &title) const
{
    // The children are searched at every depth. A type defined in QML has a generated class name,
    // so the test is for the C++ base class. "opened" is true only once the dialog is fully open,
    // which is why the caller that expects one polls.
    const QList<QObject *> objects = m_window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickDialog") && object->property("opened").toBool()
            && object->property("title").toString() == title)
            return object;
    }
    return nullptr;
}

void tst_Manual::helpOpensTheBuiltManual()
{
    QObject *help = helpAction();
    QVERIFY(help);
    m_urls.opened.clear();
    QVERIFY(QMetaObject::invokeMethod(help, "trigger"));
    // Compared without waiting, since the handler is called within the trigger. Equal lists mean
    // that exactly one URL was opened.
    QCOMPARE(m_urls.opened, QList<QUrl> { QUrl::fromLocalFile(ManualPdf) });
    QVERIFY(!openDialog(QStringLiteral("Help")));
}

void tst_Manual::helpWithoutTheManualNamesThePath()
{
    const QString away = ManualPdf + QStringLiteral(".away");
    // QFile::rename does not overwrite, so a file left by an interrupted run would make the next
    // line fail.
    QFile::remove(away);
    QVERIFY(QFile::rename(ManualPdf, away));
    // Put back whatever happens; a crash before that is mended by the next build.
    const auto restore = qScopeGuard([&] { QFile::rename(away, ManualPdf); });

    m_urls.opened.clear();
    QVERIFY(QMetaObject::invokeMethod(helpAction(), "trigger"));
    QObject *dialog = nullptr;
    // Evaluated again and again until it is true, with dialog assigned each time, so the pointer
    // is valid after this line.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog(QStringLiteral("Help"))), 10000);
    const QString text = dialog->property("text").toString();
    QCOMPARE(text, QStringLiteral("The software manual is missing:\n")
                           + QDir::toNativeSeparators(ManualPdf));
    QVERIFY(m_urls.opened.isEmpty());
    // The dialog is closed and waited for, so that the main window is not left with an open
    // dialog.
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!openDialog(QStringLiteral("Help")));
}

int main(int argc, char **argv)
{
    // The standard keys as a GNOME desktop binds them, where Save As has its key; plain X11
    // binds none to it.
    qputenv("QT_QPA_PLATFORMTHEME", "gnome");
    // Declared here so that the folder outlasts the whole run of the program and is removed
    // afterwards.
    QTemporaryDir home;
    return ztest::runInMainProgram<tst_Manual>(home, argc, argv);
}

#include "tst_manual.moc"
