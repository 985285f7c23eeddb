/*
 * Collects tables and report objects and writes them as a PDF, a JSON file or both. Report::save
 * passes its contents to writeFiles, which builds one HTML body, inserts it into a text document,
 * runs the placeholder actions and only then turns the layout on. Printing paints a window of that
 * laid-out body for each page and adds the header and footer as small documents of their own.
 * ReportLayout supplies the same resolution, margins and style sheet to the body, the bands and
 * the PDF writer, so their measures agree. Errors travel back as text, and an empty string means
 * success.
 */
#include "zel/history/report.h"

#include "zel/core/script/scriptengine.h"
#include "zel/history/customgraphichandler.h"
#include "zel/history/reportdocument.h"
#include "zel/history/reportobjects.h"
#include "zel/history/sreport.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/version.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace zel {

QString reportProductName()
{
    return QStringLiteral(ZEL_PRODUCT_NAME);
}

QString reportProductTitle()
{
    return QString::fromLatin1(kProductTitle);
}

QString reportDefaultHeader()
{
    return QStringLiteral("\n"
                          "        <table class='header' width='100%'>\n"
                          "        <tr><td width='30%'>Orvane Tessel</td>\n"
                          "          <td align='center'>${SYSTEMID:$config.systemId} / "
                          "${USER:$config.user} / ${DATE:Time.format(NOW)}</td>\n"
                          "          <td align='right' width='30%'>")
            + reportProductName()
            + QStringLiteral("</td>\n"
                             "        </tr>\n"
                             "        </table>\n"
                             "        ");
}

QString reportDefaultFooter()
{
    // These two names get their actions in paintBand, anew for each page, because their values are
    // known only while printing.
    return QStringLiteral("<center class='footer'>Page ${PAGE_NUMBER}/${PAGE_COUNT}</center>");
}

// ReportLayout

ReportLayout::ReportLayout() = default;
ReportLayout::~ReportLayout() = default;

void ReportLayout::setStyleSheet(const QString &styleSheet)
{
    if (styleSheet == m_styleSheet)
        return;
    m_styleSheet = styleSheet;
    emit styleSheetChanged();
}

void ReportLayout::setPageMargin(double margin)
{
    // NaN compares unequal to everything, so it counts as a change every time.
    if (margin == m_pageMargin)
        return;
    m_pageMargin = margin;
    emit pageMarginChanged();
}

void ReportLayout::setBodyMargin(double margin)
{
    if (margin == m_bodyMargin)
        return;
    m_bodyMargin = margin;
    emit bodyMarginChanged();
}

void ReportLayout::setResolution(int resolution)
{
    if (resolution == m_resolution)
        return;
    m_resolution = resolution;
    emit resolutionChanged();
}

QPageLayout ReportLayout::pageLayout() const
{
    // One margin in points serves all four sides. The minimum margins are zero, so the layout
    // accepts a margin down to 0.
    const QMarginsF margins(m_pageMargin, m_pageMargin, m_pageMargin, m_pageMargin);
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins,
                       QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

void ReportLayout::setupDocument(QTextDocument *document) const
{
    // With the layout off, insertions and replacements do not lay the text out again each time.
    // Whoever fills the document must turn it on before asking for sizes or page counts, as
    // writeFiles and paintBand do.
    document->setLayoutEnabled(false);
    document->setUndoRedoEnabled(false);
    document->setUseDesignMetrics(true);
    // The page is the area inside the page margins, in pixels at the report's resolution: A4 with
    // margins of 36 points at 144 dpi gives about 1046 by 1540.
    document->setPageSize(QSizeF(pageLayout().paintRectPixels(m_resolution).size()));
    // Points become pixels: 18 points at 144 dpi are 36.
    document->setDocumentMargin(m_bodyMargin / 72.0 * m_resolution);
    // Qt applies the default style sheet only to HTML inserted afterwards, so this setup has to
    // come before insertHtml.
    document->setDefaultStyleSheet(m_styleSheet);
    CustomGraphicHandler::registerWith(document);
}

// ReportContents

void ReportContents::addData(const ReportDataItem &item)
{
    // The first row of a table fixes the table's place in the report; later rows join it there.
    // Row A1, an object, then row A2 of the same table give one table with both rows, followed by
    // the object. The index -1 marks a part as a table.
    if (!m_sections.contains(item.table))
        m_parts.append({ item.table, -1 });
    m_sections[item.table].append(item);
}

void ReportContents::addObject(std::shared_ptr<ReportObject> object)
{
    // The index is taken before the append and so names the slot the object is about to fill. A
    // null object gets a slot too, and writeFiles passes over it.
    m_parts.append({ QString(), m_objects.size() });
    m_objects.append(std::move(object));
}

namespace {

    QString failure(const QString &path, const QString &error)
    {
        qWarning() << "[report]" << path << "Error:" << error;
        return QStringLiteral("%1: %2").arg(path, error);
    }

    // The report folder is made when the path is; one that is still missing (a file in its
    // place, a drive that is gone) is named, where the file's own error would only say "No such
    // file or directory".
    QString folderProblem(const QString &path)
    {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (folder.isDir())
            return QString();
        return QStringLiteral("The folder %1 does not exist")
                .arg(QDir::toNativeSeparators(folder.filePath()));
    }

    QString tableHtml(const QString &name, const QList<ReportDataItem> &rows)
    {
        QString html = QStringLiteral("<table><caption>%1</caption>").arg(name.toHtmlEscaped())
                + QStringLiteral("<tr><th>Name</th><th colspan=2>Value</th>"
                                 "<th>Description</th></tr>");
        for (const ReportDataItem &row : rows) {
            // All four texts go into one arg call, so a "%2" inside a name is not mistaken for a
            // placeholder. Value and unit fill separate cells under the one "Value" heading.
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                            .arg(row.name.toHtmlEscaped(), row.value.toHtmlEscaped(),
                                 row.unit.toHtmlEscaped(), row.description.toHtmlEscaped());
        }
        return html + QStringLiteral("</table>");
    }

    // Turns CSS breaks before a paragraph into breaks after the one before it, without the
    // margins around the break, so that a break on the first paragraph makes no empty page.
    void reworkPageBreaks(QTextDocument *document)
    {
        QTextBlock previous;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore) {
                QTextCursor cursor(block);
                QTextBlockFormat format = block.blockFormat();
                format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
                format.setTopMargin(0);
                cursor.setBlockFormat(format);
                // For paragraphs A and B with a break before B, A now ends with the break and has
                // no bottom margin. When B is the first paragraph there is no block to carry the
                // break, and it simply disappears.
                if (previous.isValid()) {
                    QTextCursor before(previous);
                    // Read from the document again rather than kept from the last round, so
                    // changes already made to this block, such as its cleared top margin, survive.
                    QTextBlockFormat previousFormat = previous.blockFormat();
                    previousFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
                    previousFormat.setBottomMargin(0);
                    before.setBlockFormat(previousFormat);
                }
            }
            previous = block;
        }
    }

    // Where a report object's HTML comes from, as a refused image's warning names it.
    QString originOf(const ReportObject *object)
    {
        const auto *fromTemplate = dynamic_cast<const TemplateObject *>(object);
        if (fromTemplate && !fromTemplate->templateName().isEmpty())
            return QStringLiteral("Template \"%1\"").arg(fromTemplate->templateName());
        return QStringLiteral("The report");
    }

    ReportFragment renderedOrDefault(const std::shared_ptr<ReportObject> &object,
                                     const QString &fallback, QJSEngine &engine)
    {
        if (object)
            return object->render();
        // The built-in text goes through the same template rendering as a program's own header or
        // footer, which is why a script engine is needed here.
        return TemplateObject(fallback, {}, engine).render();
    }

} // namespace

QString ReportContents::writeFiles(const Report &report, QJSEngine &engine) const
{
    const ReportLayout &layout = *report.layout();
    ReportDocument body(QStringLiteral("The report"));
    layout.setupDocument(&body);
    QTextCursor cursor(&body);
    ReportFragment document;
    QMap<QString, QJsonArray> data;

    QString html;
    if (!title.isEmpty())
        html += QStringLiteral("<h1>%1</h1>\n").arg(title.toHtmlEscaped());
    // In the order the program added them, so that the report reads as its statements do.
    for (const Part &part : m_parts) {
        if (part.object < 0) {
            html += tableHtml(part.table, m_sections.value(part.table));
            continue;
        }
        const std::shared_ptr<ReportObject> &object = m_objects.at(part.object);
        if (!object)
            continue;
        const ReportFragment fragment = object->render();
        body.addOrigin(originOf(object.get()), fragment.html);
        html += fragment.html;
        // The actions of all objects end up in one fragment and run together after the whole HTML
        // is inserted. Placeholder names must therefore differ between objects.
        document.mergeActions(fragment);
        // An object without a section name appears in the text but adds nothing to the JSON data.
        if (!fragment.section.isEmpty())
            data[fragment.section].append(fragment.data);
    }
    QJsonObject dataObject;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        dataObject.insert(it.key(), it->size() == 1 ? it->first() : QJsonValue(*it));
    document.data = dataObject;
    document.html = QStringLiteral("<body>%1</body>").arg(html);

    cursor.insertHtml(document.html);
    // The order matters: actions can add text, pictures and paragraphs, so page breaks are
    // reworked after them, and the layout is enabled last, when the content is final.
    document.applyTextReplacement(body);
    body.settleImages();
    reworkPageBreaks(&body);
    body.setLayoutEnabled(true);

    if (report.formatPdf) {
        // Header and footer are rendered once per save and painted on each page. Only their HTML
        // and actions are used; their data does not enter the JSON.
        const ReportFragment header = renderedOrDefault(m_header, reportDefaultHeader(), engine);
        const ReportFragment footer = renderedOrDefault(m_footer, reportDefaultFooter(), engine);

        const QString path = report.fileName() + QStringLiteral(".pdf");
        if (const QString problem = folderProblem(path); !problem.isEmpty())
            return failure(path, problem);
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failure on
        // the way leaves an earlier report of that name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failure(path, file.errorString());
        {
            // The inner block ends the writer's life before the commit, so the PDF is complete and
            // nothing still points at the file when it is closed.
            QPdfWriter writer(&file);
            writer.setResolution(layout.resolution());
            writer.setPageLayout(layout.pageLayout());
            writer.setCreator(reportProductTitle());
            if (!printDocument(&body, &writer, footer, header, layout)) {
                file.cancelWriting();
                return failure(path, QStringLiteral("Cannot paint on the PDF writer"));
            }
        }
        // A failure up to here also skips the JSON file. A failure in the JSON step, in contrast,
        // leaves the new PDF in place.
        if (!file.commit())
            return failure(path, file.errorString());
        qDebug() << "[report] Saved:" << path;
    }

    if (report.formatJson) {
        const QString path = report.fileName() + QStringLiteral(".json");
        if (const QString problem = folderProblem(path); !problem.isEmpty())
            return failure(path, problem);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failure(path, file.errorString());
        const QByteArray bytes = QJsonDocument(dataObject).toJson(QJsonDocument::Indented);
        // The commit is reached only when all bytes were accepted, so a short write never replaces
        // the old file.
        if (file.write(bytes) != bytes.size() || !file.commit())
            return failure(path, file.errorString());
        qDebug() << "[report] Saved:" << path;
    }
    return QString();
}

// Report

Report::Report(QObject *parent)
    : QObject(parent)
{
    // The registered function does not keep the report alive. Once the report is gone the pointer
    // is null, and engines made later get no "Report" object from it.
    ScriptEngine::registerExtension([report = QPointer<Report>(this)](ScriptEngine *engine) {
        if (!report)
            return;
        auto *object = new SReport(engine, report);
        QJSEngine *js = engine->jsEngine();
        js->globalObject().setProperty(QStringLiteral("Report"), js->newQObject(object));
    });
}

Report::~Report() = default;

ReportContents &Report::content()
{
    // Made on first use, so adding after a clear starts an empty report.
    if (!m_contents)
        m_contents = std::make_unique<ReportContents>();
    return *m_contents;
}

void Report::clear()
{
    // A reference obtained from content() before this call is no longer valid after it.
    m_contents.reset();
}

QString Report::save(QJSEngine *engine)
{
    // writeFiles needs an engine to render the default header and footer, so a plain one stands in
    // when the caller has none.
    QJSEngine fallback;
    QJSEngine &js = engine ? *engine : fallback;
    const QString error = content().writeFiles(*this, js);
    // With both formats off nothing is written and no line is logged, yet the save counts as a
    // success and clearOnSave still applies.
    if (error.isEmpty() && (formatPdf || formatJson)) {
        // The one line a person reads: where the report went (the PDF when there is one).
        const QString path = m_fileName + (formatPdf ? QStringLiteral(".pdf")
                                                     : QStringLiteral(".json"));
        DebugLogModel::logSavedFile(QStringLiteral("[report] Report saved to %1")
                                            .arg(QDir::toNativeSeparators(path)),
                                    path);
    }
    // Contents that failed to reach their files stay, so that a retry can still write them.
    if (error.isEmpty() && clearOnSave)
        clear();
    return error;
}

// Page painting

namespace {

    void paintBand(const ReportFragment &fragment, int page, int pageCount, QPainter *painter,
                   const QRectF &view, bool alignBottom, const ReportLayout &layout)
    {
        ReportDocument band(alignBottom ? QStringLiteral("The report's footer")
                                        : QStringLiteral("The report's header"));
        layout.setupDocument(&band);
        // Must follow setupDocument, which sets the body margin. At zero the band starts at the
        // very edge of the page area.
        band.setDocumentMargin(0);
        QTextCursor(&band).insertHtml(fragment.html);

        // The page's own actions go into a copy, because the same fragment serves the other pages
        // as well.
        ReportFragment copy = fragment;
        copy.actions.insert(QStringLiteral("PAGE_NUMBER"),
                            [page](const QString &, QTextCursor &cursor) {
                                cursor.insertText(QString::number(page));
                            });
        copy.actions.insert(QStringLiteral("PAGE_COUNT"),
                            [pageCount](const QString &, QTextCursor &cursor) {
                                cursor.insertText(QString::number(pageCount));
                            });
        copy.applyTextReplacement(band);
        band.settleImages();
        // The band's height, needed below to place a footer, exists only once the layout is on.
        band.setLayoutEnabled(true);

        painter->save();
        // Positions are in the body's coordinates, since printPage has already moved the painter.
        // On page 2 of pages 1540 high the view ends at 3080, so a footer 40 high starts at 3040.
        const double top = alignBottom ? view.bottom() - band.size().height() : view.top();
        painter->translate(0, top);
        QAbstractTextDocumentLayout::PaintContext context;
        // Fixed to black so that the text does not take its colour from the application's palette.
        context.palette.setColor(QPalette::Text, Qt::black);
        band.documentLayout()->draw(painter, context);
        painter->restore();
    }

} // namespace

void printPage(int page, QPainter *painter, QTextDocument *body, const QRectF &bodyRect,
               const ReportFragment &footer, const ReportFragment &header,
               const ReportLayout &layout)
{
    const double width = bodyRect.width();
    const double height = bodyRect.height();
    painter->save();
    // Pages count from 1. The body is one long strip: for page 2 with a height of 1540 the painter
    // moves up by 1540, so that the strip's part from 1540 to 3080 lands on the sheet.
    painter->translate(bodyRect.left(), bodyRect.top() - (page - 1) * height);

    const QRectF view(0, (page - 1) * height, width, height);
    painter->setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The painter's clip cuts off what belongs to neighbouring pages; this one lets the layout
    // pass over blocks outside the view.
    context.clip = view;
    context.cursorPosition = -1;
    body->documentLayout()->draw(painter, context);
    painter->setClipping(false);

    const int pageCount = body->pageCount();
    if (!header.html.isEmpty())
        paintBand(header, page, pageCount, painter, view, false, layout);
    if (!footer.html.isEmpty())
        paintBand(footer, page, pageCount, painter, view, true, layout);
    painter->restore();
}

bool printDocument(QTextDocument *body, QPagedPaintDevice *device, const ReportFragment &footer,
                   const ReportFragment &header, const ReportLayout &layout)
{
    QPainter painter;
    if (!painter.begin(device) || !painter.isActive())
        return false;
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering);

    const QSizeF pageSize = body->pageSize();
    // Maps document pixels to device pixels. The PDF writer has the body's resolution and page
    // layout, so the factor there is about 1; a device with twice the pixels gets 2.
    painter.scale(device->width() / pageSize.width(), device->height() / pageSize.height());
    const QRectF bodyRect(0, 0, pageSize.width(), pageSize.height());

    const QPageRanges ranges = device->pageRanges();
    int first = ranges.firstPage();
    int last = ranges.lastPage();
    const int pageCount = body->pageCount();
    // Both ends are 0 when the device has no page ranges, which means the whole document. A range
    // beyond the end is cut: 3 to 9 in a document of 5 pages prints 3 to 5.
    if (first == 0 && last == 0) {
        first = 1;
        last = pageCount;
    }
    first = std::max(first, 1);
    last = std::min(last, pageCount);
    for (int page = first; page <= last; ++page) {
        if (ranges.isEmpty() || ranges.contains(page))
            printPage(page, &painter, body, bodyRect, footer, header, layout);
        // A new page is begun only while another is to follow, so the output does not end with an
        // empty sheet.
        if (page < last && !device->newPage())
            break;
    }
    painter.end();
    return true;
}

} // namespace zel
