#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;
QT_END_NAMESPACE

namespace zel {

class Report;

// The product's name (right cell of the default page header) and title (creator of the PDF):
// texts set when the product is built.
ZEL_HISTORY_EXPORT QString reportProductName();
ZEL_HISTORY_EXPORT QString reportProductTitle();

// Page and style settings applied to every document a report renders (body, header and
// footer): A4 portrait with `pageMargin` points on each side, pixels at `resolution` dots per
// inch, the body kept `bodyMargin` points inside the page area (header and footer are drawn in
// that band), `styleSheet` as default CSS. A member of its Report; GUI thread only.
class ZEL_HISTORY_EXPORT ReportLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A report layout belongs to its report")
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet NOTIFY styleSheetChanged)
    Q_PROPERTY(double pageMargin READ pageMargin WRITE setPageMargin NOTIFY pageMarginChanged)
    Q_PROPERTY(double bodyMargin READ bodyMargin WRITE setBodyMargin NOTIFY bodyMarginChanged)
    Q_PROPERTY(int resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)

public:
    ReportLayout();
    ~ReportLayout() override;

    QString styleSheet() const { return m_styleSheet; }
    void setStyleSheet(const QString &styleSheet);
    double pageMargin() const { return m_pageMargin; }
    void setPageMargin(double margin);
    double bodyMargin() const { return m_bodyMargin; }
    void setBodyMargin(double margin);
    int resolution() const { return m_resolution; }
    void setResolution(int resolution);

    // A4 portrait, `pageMargin` points on all sides, minimum margins 0.
    QPageLayout pageLayout() const;
    // Gives the document this layout (the body margin included) and the graphics handler, and
    // switches its layout off; the caller switches it on once the content is complete.
    void setupDocument(QTextDocument *document) const;

signals:
    void styleSheetChanged();
    void pageMarginChanged();
    void bodyMarginChanged();
    void resolutionChanged();

private:
    QString m_styleSheet;
    double m_pageMargin = 36.0;
    double m_bodyMargin = 36.0;
    int m_resolution = 100;
};

// One row of a report data table.
struct ZEL_HISTORY_EXPORT ReportDataItem
{
    QString name;
    QString value;
    QString description;
    QString table;
    QString unit;
};

// What has been added to a report so far: the title, data tables and report objects in the
// order they came (a table where its first row came, its rows in the order added), and
// optional header and footer objects (a template of product, system, user and date, and
// "Page n/m", when absent).
// Owned by its Report; GUI thread only.
class ZEL_HISTORY_EXPORT ReportContents
{
public:
    void addData(const ReportDataItem &item);
    void addObject(std::shared_ptr<ReportObject> object);
    void setHeader(std::shared_ptr<ReportObject> header) { m_header = std::move(header); }
    void setFooter(std::shared_ptr<ReportObject> footer) { m_footer = std::move(footer); }

    const QMap<QString, QList<ReportDataItem>> &sections() const { return m_sections; }
    const QList<std::shared_ptr<ReportObject>> &objects() const { return m_objects; }

    // Lays the contents out and writes `fileName`.pdf and `fileName`.json as the report's
    // switches ask; an empty text on success, else "path: error". A PDF that cannot be written
    // also skips the JSON file. `engine` evaluates the default header's expressions.
    QString writeFiles(const Report &report, QJSEngine &engine) const;

    QString title;

private:
    QMap<QString, QList<ReportDataItem>> m_sections;
    QList<std::shared_ptr<ReportObject>> m_objects;
    std::shared_ptr<ReportObject> m_header;
    std::shared_ptr<ReportObject> m_footer;
    // The body's parts in the order they came: a table by its name, or an index of m_objects.
    struct Part
    {
        QString table;
        qsizetype object = -1;
    };
    QList<Part> m_parts;
};

// The report that automation programs assemble step by step and save as PDF and JSON files.
// One exists in the system, a member of the history manager. Its contents are made on first
// use and discarded by clear() or, with `clearOnSave`, by a successful save; `fileName`, the
// layout and the three output switches outlive them. Making a report registers a script-engine
// extension that installs the global "Report" (an SReport) into every engine made later; it
// installs nothing once the report is gone. GUI thread only.
class ZEL_HISTORY_EXPORT Report : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The report belongs to the history manager")
    Q_PROPERTY(zel::ReportLayout *layout READ layout CONSTANT FINAL)

public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    ReportLayout *layout() { return &m_layout; }
    const ReportLayout *layout() const { return &m_layout; }

    bool hasContents() const { return m_contents != nullptr; }
    ReportContents &content();
    void clear();

    // Writes the output files; an empty text on success, else the error text.
    QString save(QJSEngine *engine);

    bool formatPdf = true;
    bool formatJson = false;
    bool clearOnSave = true;

private:
    QString m_fileName;
    std::unique_ptr<ReportContents> m_contents;
    ReportLayout m_layout;
};

// The default header and footer templates of a report page.
ZEL_HISTORY_EXPORT QString reportDefaultHeader();
ZEL_HISTORY_EXPORT QString reportDefaultFooter();

// Paints every page of the laid-out body onto the device, with header and footer; false when
// no painter could begin on the device.
ZEL_HISTORY_EXPORT bool printDocument(QTextDocument *body, QPagedPaintDevice *device,
                                      const ReportFragment &footer, const ReportFragment &header,
                                      const ReportLayout &layout);
// Paints page `page` (from 1) of the body into `bodyRect`, then header and footer.
ZEL_HISTORY_EXPORT void printPage(int page, QPainter *painter, QTextDocument *body,
                                  const QRectF &bodyRect, const ReportFragment &footer,
                                  const ReportFragment &header, const ReportLayout &layout);

} // namespace zel
