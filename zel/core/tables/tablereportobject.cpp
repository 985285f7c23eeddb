/*
 * Turns a table into a finished report fragment, with HTML for display and JSON for the data. The
 * constructor does all the work: it copies options, fields and rows, builds escaped display texts
 * through the columns and passes those to the HTML writer. The JSON writer takes the raw values
 * from the copied rows instead. Rendering afterwards just hands out the stored fragment.
 */
#include "zel/core/tables/tablereportobject.h"

#include "zel/core/tables/table.h"
#include "zel/core/tables/tablecolumn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace zel {

// The table must not be null, as its name, fields and rows are read in the initialiser list. A
// title option that is present but empty stays empty and drops the h2 line.
TableReportObject::TableReportObject(Table *table, const QVariantMap &options)
    : m_title(options.value(QStringLiteral("title"), table->name()).toString())
    , m_fields(table->fields())
    , m_rows(table->rows())
    , m_width(options.value(QStringLiteral("width"), 0.0).toDouble())
    , m_section(options.value(QStringLiteral("structured_section_name")).toString())
    , m_transpose(options.value(QStringLiteral("transpose"), false).toBool())
    , m_header(options.value(QStringLiteral("header"), true).toBool())
    , m_keyValue(options.value(QStringLiteral("keyValue"), false).toBool())
{
    const QList<TableColumn *> columns = table->tableColumns();
    QStringList headings;
    for (const TableColumn *column : columns)
        headings.append(column->headerText().toHtmlEscaped());
    // cells[r][c]: the display text of row r in column c, escaped.
    QList<QStringList> cells;
    // std::as_const keeps the loop from detaching m_rows, which would copy a list whose data is
    // still shared.
    for (const QVariantList &row : std::as_const(m_rows)) {
        QStringList texts;
        // The columns set the number of texts, not the row: value(c) gives an invalid QVariant
        // past the end of a short row, and cells beyond the last column do not reach the HTML.
        // renderHtml relies on this when it indexes cells by field.
        for (int c = 0; c < columns.size(); ++c)
            texts.append(columns.at(c)->valueToDisplay(row.value(c)).toHtmlEscaped());
        cells.append(texts);
    }

    m_fragment.html = renderHtml(headings, cells);
    m_fragment.data = renderJson();
    m_fragment.section = m_section;
}

TableReportObject::~TableReportObject() = default;

ReportFragment TableReportObject::render()
{
    return m_fragment;
}

QString TableReportObject::renderHtml(const QStringList &headings,
                                      const QList<QStringList> &cells) const
{
    QString html;
    if (!m_title.isEmpty())
        html += QStringLiteral("<h2>%1</h2>").arg(m_title.toHtmlEscaped());

    QStringList attributes;
    if (m_width > 0) {
        attributes.append(QStringLiteral("width=\"%1%\"")
                              .arg(QString::number(m_width, 'g', QLocale::FloatingPointShortest)));
    }
    html += QStringLiteral("<table %1>").arg(attributes.join(QLatin1Char(' ')));

    const qsizetype fieldCount = headings.size();
    const qsizetype rowCount = cells.size();
    auto appendRow = [&html](const QString &cellTag, const QStringList &texts) {
        html += QLatin1String("<tr>");
        // One arg() call fills in both places, so a text that itself contains "%1" stays as it is.
        // Texts must arrive escaped, since nothing is escaped here.
        for (const QString &text : texts)
            html += QStringLiteral("<%1>%2</%1>").arg(cellTag, text);
        html += QLatin1String("</tr>");
    };

    QStringList headingRow;
    QList<QStringList> body;
    if (!m_transpose) {
        headingRow = headings;
        body = cells;
    } else {
        // Fields become rows: the first field's values head the table. A table without fields
        // has no first field, and then the heading row stays empty.
        if (fieldCount > 0) {
            headingRow.append(headings.at(0));
            for (qsizetype r = 0; r < rowCount; ++r)
                headingRow.append(cells.at(r).at(0));
        }
        // With headings A, B and rows (1, 2), (3, 4) the heading row is A, 1, 3 and this loop adds
        // the single body row B, 2, 4.
        for (qsizetype f = 1; f < fieldCount; ++f) {
            QStringList texts { headings.at(f) };
            for (qsizetype r = 0; r < rowCount; ++r)
                texts.append(cells.at(r).at(f));
            body.append(texts);
        }
    }

    if (m_header) {
        html += QLatin1String("<thead>");
        appendRow(QStringLiteral("th"), headingRow);
        html += QLatin1String("</thead>");
    }
    for (const QStringList &texts : std::as_const(body))
        appendRow(QStringLiteral("td"), texts);
    html += QLatin1String("</table>");
    return html;
}

QJsonValue TableReportObject::renderJson() const
{
    if (!m_keyValue) {
        QJsonArray fields;
        for (const QString &field : m_fields)
            fields.append(QJsonObject { { QStringLiteral("name"), field } });
        QJsonArray data;
        for (const QVariantList &row : m_rows)
            data.append(QJsonArray::fromVariantList(row));
        return QJsonObject { { QStringLiteral("fields"), fields },
                             { QStringLiteral("data"), data } };
    }

    QJsonObject json;
    // With fields k, x, y the row (a, 1, 2) gives "a": {"x": 1, "y": 2}, while a row of two cells
    // (a, 1) gives "a": 1. Shorter rows have no value and are skipped; for a repeated key the last
    // row wins.
    for (const QVariantList &row : m_rows) {
        if (row.size() < 2)
            continue;
        const QString key = row.at(0).toString();
        if (row.size() == 2) {
            json.insert(key, QJsonValue::fromVariant(row.at(1)));
            continue;
        }
        QJsonObject values;
        for (qsizetype j = 1; j < row.size(); ++j) {
            // Values past the last field have no name; their index keeps them apart.
            const QString name = j < m_fields.size() ? m_fields.at(j) : QString::number(j);
            values.insert(name, QJsonValue::fromVariant(row.at(j)));
        }
        json.insert(key, values);
    }
    return json;
}

} // namespace zel
