// Writes the software manual as a PDF from the Markdown chapters of a folder (its *.md files in
// file-name order): a title page, a table of contents with page numbers, then each chapter from a
// new page, every page with a footer naming the document and "Page k/N". Pictures are linked
// relative to the folder. A broken picture link or an empty chapter is a warning, the rest of the
// manual is still written; a missing folder or one without chapters is an error.
//
//   zel_manual <chapter folder> <output.pdf>

#include "zel/version.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextStream>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const QString DocumentName = QStringLiteral("ZEL-001 Software Manual");

constexpr int Resolution = 300;
constexpr double MarginMm = 20;
// Pictures are screenshots: at 150 dpi they read like the screen, and a wider one is narrowed
// to the text width.
constexpr double PictureDpi = 150;
// Image sizes in a text format are in the layout's logical pixels at 96 dpi.
constexpr double FormatDpi = 96;

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void warn(const QString &text)
{
    err() << "zel_manual: warning: " << text << Qt::endl;
}

double mmToDevice(double mm)
{
    return mm / 25.4 * Resolution;
}

struct Heading
{
    int level = 0;
    QString text;
    int page = 0; // 1-based page of the whole document
};

struct Chapter
{
    QString fileName;
    std::unique_ptr<QTextDocument> document;
    int pageCount = 0;
    int firstPage = 0; // 1-based
    QList<Heading> headings;
};

// The page geometry shared by every part of the manual, in device pixels.
struct Geometry
{
    QSizeF page;
    QRectF body;

    static Geometry a4(const QPdfWriter &writer)
    {
        Geometry g;
        g.page = QSizeF(writer.width(), writer.height());
        const double margin = mmToDevice(MarginMm);
        g.body = QRectF(margin, margin, g.page.width() - 2 * margin,
                        g.page.height() - 2 * margin);
        return g;
    }
};

QFont bodyFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    return font;
}

// A document laid out on the PDF's pages: fonts and pictures at the writer's resolution.
std::unique_ptr<QTextDocument> makeDocument(QPdfWriter &writer, const Geometry &geometry)
{
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout()->setPaintDevice(&writer);
    document->setDefaultFont(bodyFont());
    document->setDocumentMargin(0);
    document->setPageSize(geometry.body.size());
    return document;
}

// Every character with a tiny letter spacing: the text shaper then leaves out ligatures, so a
// word such as "Profile" stays a run of single letters that a viewer's search finds.
void withoutLigatures(QTextDocument &document)
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat spacing;
    spacing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spacing.setFontLetterSpacing(0.05);
    cursor.mergeCharFormat(spacing);
}

// Picture links whose file is not there become their alt text, with a warning naming the line.
QString checkPictures(const QString &text, const QDir &folder, const QString &fileName)
{
    static const QRegularExpression link(
            QStringLiteral(R"(!\[([^\]]*)\]\(([^)\s]+)(?:\s+"[^"]*")?\))"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        qsizetype from = 0;
        QRegularExpressionMatch match;
        while ((match = link.match(line, from)).hasMatch()) {
            const QString path = match.captured(2);
            const QFileInfo file(folder.filePath(QUrl::fromPercentEncoding(path.toUtf8())));
            if (file.isFile() && !QImage(file.filePath()).isNull()) {
                from = match.capturedEnd();
                continue;
            }
            warn(QStringLiteral("%1:%2: image not found: %3").arg(fileName).arg(i + 1).arg(path));
            const QString alt = match.captured(1).isEmpty() ? path : match.captured(1);
            const QString replacement = QStringLiteral("*[%1]*").arg(alt);
            line.replace(match.capturedStart(), match.capturedLength(), replacement);
            from = match.capturedStart() + replacement.size();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Loads the pictures of a chapter and gives each its printed size.
void placePictures(QTextDocument &document, const QDir &folder, double textWidthInFormatUnits)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString path = folder.filePath(QUrl::fromPercentEncoding(format.name().toUtf8()));
            const QImage image(path);
            if (image.isNull())
                continue;
            const QUrl url = QUrl::fromLocalFile(path);
            document.addResource(QTextDocument::ImageResource, url, image);
            double width = image.width() / PictureDpi * FormatDpi;
            double height = image.height() / PictureDpi * FormatDpi;
            if (width > textWidthInFormatUnits) {
                height *= textWidthInFormatUnits / width;
                width = textWidthInFormatUnits;
            }
            format.setName(url.toString());
            format.setWidth(width);
            format.setHeight(height);
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

// Headings stand apart from the text above them; Markdown gives them no room of their own.
void spaceHeadings(QTextDocument &document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 2)
            continue;
        QTextBlockFormat format;
        format.setTopMargin(level == 2 ? 36 : 24);
        format.setBottomMargin(12);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
}

// Tables get thin ruled cells; Markdown alone gives them none.
void ruleTables(QTextDocument &document)
{
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(8);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
    }
}

int pageCount(QTextDocument &document)
{
    return std::max(1, document.pageCount());
}

// The 0-based page of a block's first line within its own document.
int pageOfBlock(const QTextDocument &document, const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    double y = layout->position().y();
    if (layout->lineCount() > 0)
        y += layout->lineAt(0).y() + layout->lineAt(0).height() / 2;
    return int(std::floor(y / document.pageSize().height()));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The table of contents: one row per heading, its page at the right.
std::unique_ptr<QTextDocument> contents(QPdfWriter &writer, const Geometry &geometry,
                                        const std::vector<Chapter> &chapters)
{
    QString html = QStringLiteral("<h1>Contents</h1><table width=\"100%\" cellspacing=\"0\" "
                                  "cellpadding=\"6\">");
    for (const Chapter &chapter : chapters) {
        for (const Heading &heading : chapter.headings) {
            const bool top = heading.level == 1;
            html += QStringLiteral("<tr><td style=\"padding-left:%1px\">%2%3%4</td>"
                                   "<td align=\"right\">%5</td></tr>")
                        .arg(top ? 0 : 60)
                        .arg(top ? QStringLiteral("<b>") : QString(), escaped(heading.text),
                             top ? QStringLiteral("</b>") : QString())
                        .arg(heading.page);
        }
    }
    html += QStringLiteral("</table>");
    auto document = makeDocument(writer, geometry);
    document->setHtml(html);
    withoutLigatures(*document);
    return document;
}

void drawFooter(QPainter &painter, const Geometry &geometry, int page, int pages)
{
    painter.save();
    QFont font = bodyFont();
    font.setPointSizeF(8);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    painter.setFont(font);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    const double top = geometry.body.bottom() + mmToDevice(6);
    const QRectF line(geometry.body.left(), top, geometry.body.width(), mmToDevice(6));
    painter.drawLine(QPointF(line.left(), top), QPointF(line.right(), top));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom, DocumentName);
    painter.drawText(line, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Page %1/%2").arg(page).arg(pages));
    painter.restore();
}

void drawPages(QPainter &painter, QPdfWriter &writer, const Geometry &geometry,
               QTextDocument &document, int firstPage, int pages)
{
    const int count = pageCount(document);
    const double height = document.pageSize().height();
    for (int i = 0; i < count; ++i) {
        if (firstPage + i > 1)
            writer.newPage();
        painter.save();
        painter.translate(geometry.body.left(), geometry.body.top() - i * height);
        document.drawContents(&painter, QRectF(0, i * height, geometry.body.width(), height));
        painter.restore();
        drawFooter(painter, geometry, firstPage + i, pages);
    }
}

void drawTitlePage(QPainter &painter, const Geometry &geometry, int pages)
{
    painter.save();
    QFont font = bodyFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    const QRectF area = geometry.body;
    font.setPointSizeF(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), area.top() + area.height() * 0.3, area.width(),
                            mmToDevice(20)),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromUtf8(zel::kProductTitle));
    font.setPointSizeF(20);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), area.top() + area.height() * 0.3 + mmToDevice(22),
                            area.width(), mmToDevice(14)),
                     Qt::AlignHCenter | Qt::AlignVCenter, DocumentName);
    font.setPointSizeF(12);
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), area.top() + area.height() * 0.3 + mmToDevice(40),
                            area.width(), mmToDevice(10)),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Version %1").arg(QString::fromUtf8(zel::kProductVersion)));
    painter.restore();
    drawFooter(painter, geometry, 1, pages);
}

} // namespace

int main(int argc, char **argv)
{
    // The tool draws into a file only; it needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        err() << "usage: zel_manual <chapter folder> <output.pdf>" << Qt::endl;
        return 2;
    }
    const QString folderPath = QString::fromLocal8Bit(argv[1]);
    const QString outputPath = QString::fromLocal8Bit(argv[2]);
    const QDir folder(folderPath);
    if (!folder.exists()) {
        err() << "zel_manual: error: the manual's folder " << folderPath << " is missing"
              << Qt::endl;
        return 1;
    }
    const QStringList names = folder.entryList({ QStringLiteral("*.md") }, QDir::Files,
                                               QDir::Name);
    if (names.isEmpty()) {
        err() << "zel_manual: error: the manual's folder " << folderPath
              << " holds no chapter (*.md)" << Qt::endl;
        return 1;
    }

    // Written beside the target and renamed at the end, so a failed run leaves no half file.
    const QString partPath = outputPath + QStringLiteral(".part");
    QPdfWriter writer(partPath);
    writer.setResolution(Resolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    const QString product = QStringLiteral("%1 %2").arg(QString::fromUtf8(zel::kProductTitle),
                                                         QString::fromUtf8(zel::kProductVersion));
    writer.setTitle(QStringLiteral("%1 - %2").arg(DocumentName, product));
    writer.setCreator(product);
    const Geometry geometry = Geometry::a4(writer);
    const double textWidth = geometry.body.width() / Resolution * FormatDpi;

    std::vector<Chapter> chapters;
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            err() << "zel_manual: error: cannot read " << file.fileName() << ": "
                  << file.errorString() << Qt::endl;
            return 1;
        }
        const QString text = QString::fromUtf8(file.readAll());
        if (text.trimmed().isEmpty()) {
            warn(QStringLiteral("%1: the chapter is empty").arg(name));
            continue;
        }
        Chapter chapter;
        chapter.fileName = name;
        chapter.document = makeDocument(writer, geometry);
        // Without HTML: a "<name>" in the text is shown as typed, where HTML would swallow it
        // and everything after it.
        chapter.document->setMarkdown(checkPictures(text, folder, name),
                                      QTextDocument::MarkdownFeatures(
                                              QTextDocument::MarkdownDialectGitHub)
                                              | QTextDocument::MarkdownNoHTML);
        placePictures(*chapter.document, folder, textWidth);
        ruleTables(*chapter.document);
        spaceHeadings(*chapter.document);
        withoutLigatures(*chapter.document);
        chapters.push_back(std::move(chapter));
    }
    if (chapters.empty()) {
        err() << "zel_manual: error: the manual's folder " << folderPath
              << " holds no chapter (*.md) with text" << Qt::endl;
        return 1;
    }

    // The contents need the chapters' pages, and the chapters start after the contents: lay the
    // contents out once with the page numbers as if it had one page, and again when it has more.
    for (Chapter &chapter : chapters) {
        chapter.pageCount = pageCount(*chapter.document);
        for (QTextBlock block = chapter.document->begin(); block.isValid();
             block = block.next()) {
            const int level = block.blockFormat().headingLevel();
            if (level == 1 || level == 2)
                chapter.headings.append({ level, block.text().trimmed(),
                                          pageOfBlock(*chapter.document, block) });
        }
    }
    int contentsPages = 1;
    std::unique_ptr<QTextDocument> toc;
    for (int pass = 0; pass < 3; ++pass) {
        int next = 2 + contentsPages;
        for (Chapter &chapter : chapters) {
            // Headings hold their page within the chapter until the chapter's first is known.
            const int shift = next - chapter.firstPage;
            chapter.firstPage = next;
            for (Heading &heading : chapter.headings)
                heading.page += shift;
            next += chapter.pageCount;
        }
        toc = contents(writer, geometry, chapters);
        if (pageCount(*toc) == contentsPages)
            break;
        contentsPages = pageCount(*toc);
    }
    int pages = 1 + contentsPages;
    for (const Chapter &chapter : chapters)
        pages += chapter.pageCount;

    QPainter painter;
    if (!painter.begin(&writer)) {
        err() << "zel_manual: error: cannot write " << partPath << Qt::endl;
        return 1;
    }
    drawTitlePage(painter, geometry, pages);
    drawPages(painter, writer, geometry, *toc, 2, pages);
    for (Chapter &chapter : chapters)
        drawPages(painter, writer, geometry, *chapter.document, chapter.firstPage, pages);
    if (!painter.end()) {
        err() << "zel_manual: error: cannot write " << partPath << Qt::endl;
        return 1;
    }
    QFile::remove(outputPath);
    if (!QFile::rename(partPath, outputPath)) {
        err() << "zel_manual: error: cannot write " << outputPath << Qt::endl;
        QFile::remove(partPath);
        return 1;
    }
    return 0;
}
