// The CSV import and the JSON series files of HistoryManager.

#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/core/units/units.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/utils/file.h"
#include "zel/utils/timeutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace zel {

namespace {

// Walks text one character at a time; carriage returns and byte-order marks are invisible to
// the reader wherever they stand, so CR LF and LF lines read alike.
class CharReader
{
public:
    explicit CharReader(const QString &text)
        : m_p(text.constData())
        , m_end(text.constData() + text.size())
    {
        // Skipping here already makes current() right for a text that starts with a byte-order
        // mark.
        skipInvisible();
    }
    bool atEnd() const { return m_p == m_end; }
    // At the end this gives a null character, which equals neither a quote nor a separator, so
    // callers may look ahead without testing for the end.
    QChar current() const { return atEnd() ? QChar() : *m_p; }
    void next()
    {
        // A call at the end does nothing, so loadCsv can step past a line end without knowing
        // whether the text stops there.
        if (!atEnd())
            ++m_p;
        skipInvisible();
    }

private:
    void skipInvisible()
    {
        // Both the constructor and next() end here, which keeps the rule that the position is
        // either the end or a visible character. Carriage returns inside quoted fields vanish too.
        while (m_p != m_end && (*m_p == QLatin1Char('\r') || m_p->unicode() == 0xFEFF))
            ++m_p;
    }
    // These point into the caller's string, which must outlive the reader and stay unchanged.
    const QChar *m_p;
    const QChar *m_end;
};

bool isLineEnd(const CharReader &reader)
{
    // The end of the text counts as a line end, so a last line without a newline is still
    // completed.
    return reader.atEnd() || reader.current() == QLatin1Char('\n');
}

void skipSpaces(CharReader &reader)
{
    // Tabs are left alone, because a tab can be the separator.
    while (!reader.atEnd() && reader.current() == QLatin1Char(' '))
        reader.next();
}

// A quoted field runs to the next quote that is not doubled; false when the text ends first.
bool readQuoted(CharReader &reader, QString *field)
{
    // Steps over the opening quote, which the caller has already seen.
    reader.next();
    while (!reader.atEnd()) {
        const QChar c = reader.current();
        // Advancing before the test lets current() show the character after c, which tells a
        // closing quote from a doubled one: "a""b" gives a"b. Separators and newlines between the
        // quotes become part of the field.
        reader.next();
        if (c != QLatin1Char('"')) {
            field->append(c);
            continue;
        }
        if (reader.current() != QLatin1Char('"'))
            return true;
        field->append(c);
        reader.next();
    }
    // The field keeps everything read up to the end of the text; the caller warns and still uses
    // it.
    return false;
}

QString readUnquoted(CharReader &reader, QChar separator)
{
    QString field;
    // The stopping character is not consumed: loadCsv needs it to tell another field from the end
    // of the line.
    while (!isLineEnd(reader) && reader.current() != separator) {
        field.append(reader.current());
        reader.next();
    }
    return field.trimmed();
}

qsizetype nonEmptyFields(const QStringList &fields)
{
    return std::count_if(fields.cbegin(), fields.cend(),
                         [](const QString &field) { return !field.isEmpty(); });
}

// A number in C-locale form, white space around it allowed: what QString::toDouble accepts,
// without its locale machinery, which would cost most of an import.
bool parseNumber(QStringView text, double *value)
{
    text = text.trimmed();
    // std::from_chars takes a leading minus but no plus, so the plus is removed here. The second
    // test keeps "+-5" from passing as -5.
    if (text.startsWith(QLatin1Char('+'))) {
        text = text.mid(1);
        if (text.startsWith(QLatin1Char('-')))
            return false;
    }
    // Text longer than the buffer is refused, not cut. No terminator is needed, since from_chars
    // works on a range.
    char buffer[64];
    if (text.isEmpty() || text.size() > qsizetype(sizeof buffer))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Narrowing to char would turn some other characters into digits: U+0131 would become
        // 0x31, the digit 1.
        if (c > 127)
            return false;
        buffer[i] = char(c);
    }
    const char *end = buffer + text.size();
    const auto [ptr, ec] = std::from_chars(buffer, end, *value);
    // Requiring the whole text to be consumed refuses "12abc" and "1,5", of which from_chars alone
    // would accept the leading number.
    return ec == std::errc() && ptr == end;
}

// Tells how the cells of one CSV column are imported. A null component marks a column to skip, and
// the default factor and offset leave values as written.
struct Column
{
    HistoryComponent *component = nullptr;
    double factor = 1.0;
    double offset = 0.0;
};

// A data row waiting to be sorted by time. The layout is the index of the header it stood under,
// and fields points into the caller's rows, which must not change during the import.
struct DataRow
{
    double time;
    qsizetype layout;
    const QStringList *fields;
};

QVector<double> doubles(const QJsonValue &value)
{
    QVector<double> result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    // Each element yields one number, so positions still match between times and values. A null,
    // which saveSampleDataJson writes for a value that is not finite, comes back as NaN.
    for (const QJsonValue &element : array)
        result.append(element.isDouble() ? element.toDouble()
                                         : std::numeric_limits<double>::quiet_NaN());
    return result;
}

} // namespace

void HistoryManager::importCsv(const QString &path, ObjectListModel *deviceTree)
{
    qInfo() << "Import CSV" << path;
    // A file that cannot be opened gives no rows, and importCsvData then returns before it clears
    // any series.
    importCsvData(loadCsv(path), deviceTree);
}

QList<QStringList> HistoryManager::loadCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QTextStream stream(&file);
    const QString text = stream.readAll();

    QList<QStringList> rows;
    CharReader reader(text);
    QChar separator = QLatin1Char(',');
    bool firstField = true;
    int lineNumber = 0;
    while (!reader.atEnd()) {
        ++lineNumber;
        QStringList fields;
        bool separatorLine = false;
        while (!isLineEnd(reader)) {
            skipSpaces(reader);
            QString field;
            if (reader.current() == QLatin1Char('"')) {
                if (!readQuoted(reader, &field))
                    qWarning().noquote()
                            << "zel::HistoryManager::loadCsv Unterminated quoted field in line"
                            << lineNumber << "of" << path;
            } else {
                field = readUnquoted(reader, separator);
            }
            skipSpaces(reader);
            // Only the very first field of the file can name a separator. It is read with the
            // default comma, which neither accepted form contains.
            if (firstField) {
                firstField = false;
                // The tab form is spelled with a backslash and the letter t, not with a real tab
                // character.
                const bool tab = field.startsWith(QLatin1String("sep=\\t"));
                if (tab || field.startsWith(QLatin1String("sep=;"))) {
                    separator = tab ? QLatin1Char('\t') : QLatin1Char(';');
                    qDebug() << "zel::HistoryManager::loadCsv"
                             << (tab ? "Separator is TAB" : "Separator is ;");
                    while (!isLineEnd(reader))
                        reader.next();
                    separatorLine = true;
                    // The loop stops on the line end, which the next() below consumes as for any
                    // other line.
                    break;
                }
            }
            fields.append(field);
            if (isLineEnd(reader))
                break;
            // Moves past the separator. If the line ends right there, the loop stops, so "a,b,"
            // gives two fields and no empty third.
            reader.next();
        }
        reader.next();
        // A row needs at least three filled cells, which drops blank lines and rows with nothing
        // beyond two entries.
        if (!separatorLine && nonEmptyFields(fields) > 2)
            rows.append(fields);
    }
    return rows;
}

void HistoryManager::importCsvData(const QList<QStringList> &rows, ObjectListModel *deviceTree)
{
    Q_ASSERT_X(deviceTree != nullptr, "importCsvData", "deviceTree != nullptr");
    if (rows.isEmpty())
        return;
    Units *units = m_context->units();
    // "T1 [K]" gives the name T1 and the unit K; "T1" alone gives an empty unit. The name runs to
    // the first space, so "T1[K]" without a space becomes a name as a whole.
    static const QRegularExpression headerExpression(
            QStringLiteral("^([^ ]+)[^[]*(\\[(.*)\\])?$"));

    // Each header row (the first, and any repeated further down, as a log file written by
    // several runs holds) sets the columns of the rows below it.
    QList<QList<Column>> layouts;
    // Besides preventing a second clearing, this set lists the series that receive a closing gap
    // at the end.
    QSet<HistoryComponent *> cleared;
    // The parameters this import made, by header name and by the name they were given: a name
    // that is no identifier is changed when its parameter is made, so a column repeating it (or
    // another name changed to the same identifier) would otherwise make a second parameter of
    // the same name.
    QHash<QString, Parameter *> made;
    const auto readHeader = [&](const QStringList &header) {
        // One column per header cell keeps column and field indexes equal. The first two, and any
        // cell skipped below, keep a null component.
        QList<Column> columns(header.size());
        for (qsizetype i = 2; i < header.size(); ++i) {
            const QString &cell = header.at(i);
            if (cell.isEmpty())
                continue;
            const QRegularExpressionMatch match = headerExpression.match(cell);
            if (!match.hasMatch()) {
                qWarning() << "zel::HistoryManager::importCsvData"
                           << "Couldn't parse column header:" << cell;
                continue;
            }
            const QString name = match.captured(1);
            const QString unit = match.captured(3);
            qDebug() << "Header" << i << cell << name << unit;
            Column &column = columns[i];
            // Parameters made by this import are looked up before those of the context, so a
            // repeated header finds them again.
            Parameter *parameter = made.value(name);
            if (!parameter)
                parameter = m_context->lookupByName(name);
            if (parameter) {
                const QString parameterUnit = parameter->guiData()->unit();
                if (!unit.isEmpty() && !units->sameDimension(unit, parameterUnit)) {
                    // A factor between unrelated units would store plausible-looking wrong
                    // numbers; the values as written are at least recognisable.
                    qWarning() << "zel::HistoryManager::importCsvData"
                               << "Unit" << unit << "of column" << name << "does not convert to"
                               << parameterUnit << "- values imported unconverted";
                } else if (!unit.isEmpty()) {
                    const auto [factor, offset] = units->factor(unit, parameterUnit);
                    column.factor = factor;
                    column.offset = offset;
                }
            } else {
                parameter = new Parameter(m_context);
                parameter->setName(name);
                // The comparison uses the name the parameter actually took, which setName may have
                // changed. On a match the new object is deleted before it ever enters the device
                // tree.
                if (Parameter *same = made.value(parameter->name())) {
                    delete parameter;
                    parameter = same;
                } else {
                    deviceTree->append(parameter);
                    // A new parameter takes the unit of its header, so its column needs no
                    // conversion and keeps factor 1 and offset 0.
                    parameter->guiData()->setUnit(unit);
                    made.insert(parameter->name(), parameter);
                }
                made.insert(name, parameter);
            }
            // If the component is of another type the cast gives null, and the column is skipped
            // like an empty one.
            column.component = qobject_cast<HistoryComponent *>(
                    parameter->getOrCreateComponent(Parameter::CID_History));
            if (column.component && !cleared.contains(column.component)) {
                column.component->clear();
                cleared.insert(column.component);
            }
        }
        // Every header row adds a layout, even one without usable columns, so the last entry
        // belongs to the header read most recently.
        layouts.append(columns);
    };

    const QString headerTag = rows.first().value(0).trimmed();
    std::vector<DataRow> data;
    data.reserve(size_t(rows.size()));
    qsizetype unreadableTimes = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        const QString timeText = row.value(0).trimmed();
        // The first row is a header whatever it contains, so a layout exists before any data row
        // refers to one. With an empty tag the comparison is off, or rows without a time would
        // count as headers.
        if (r == 0 || (!headerTag.isEmpty() && timeText == headerTag)) {
            readHeader(row);
            continue;
        }
        const double time = Time::parseTime(timeText);
        // Besides being useless as a position, a NaN time would break the ordering that the sort
        // below relies on.
        if (!std::isfinite(time)) {
            ++unreadableTimes;
            continue;
        }
        data.push_back(DataRow { time, layouts.size() - 1, &row });
    }
    if (unreadableTimes > 0)
        qWarning("zel::HistoryManager::importCsvData Skipped %lld rows whose time could not be "
                 "read",
                 qlonglong(unreadableTimes));

    // A series only grows forward in time (an earlier sample drops the later ones), so rows
    // that stand out of order, newest first for instance, are put in order first.
    std::stable_sort(data.begin(), data.end(),
                     [](const DataRow &a, const DataRow &b) { return a.time < b.time; });
    // The layout index stayed with each row through the sort, so a row is still read with its own
    // header even when rows of several runs interleave. Rows with equal times keep their file
    // order.
    for (const DataRow &row : data) {
        const QList<Column> &columns = layouts.at(row.layout);
        // A row may be shorter or longer than its header; cells without a counterpart are ignored.
        const qsizetype n = std::min(row.fields->size(), columns.size());
        for (qsizetype i = 2; i < n; ++i) {
            const Column &column = columns.at(i);
            if (!column.component)
                continue;
            double value;
            // An empty or unreadable cell adds no sample at all, not even a NaN. With factor 1 and
            // offset 273.15, as from Celsius to kelvin, a cell of 20 is stored as 293.15.
            if (parseNumber(row.fields->at(i), &value))
                column.component->append(row.time, column.factor * value + column.offset);
        }
    }
    // The gap keeps the line from running on from the last imported sample to the next one the
    // parameter records.
    for (HistoryComponent *component : std::as_const(cleared))
        component->appendGap();
}

bool HistoryManager::saveSampleDataJson(const QString &path, const QList<Parameter *> &parameters)
{
    QJsonObject json;
    for (Parameter *parameter : parameters) {
        const auto *component = parameter ? qobject_cast<HistoryComponent *>(
                                                    parameter->getComponent(Parameter::CID_History))
                                          : nullptr;
        if (!component)
            continue;
        // JSON has no NaN or infinity, so such numbers are written as null, which keeps both
        // arrays equally long.
        QJsonArray times;
        QJsonArray values;
        for (double t : component->times())
            times.append(std::isfinite(t) ? QJsonValue(t) : QJsonValue());
        for (double v : component->values())
            values.append(std::isfinite(v) ? QJsonValue(v) : QJsonValue());
        // Entries are keyed by name, so of two parameters with the same name the later one
        // replaces the earlier.
        json[parameter->name()] = QJsonObject { { QStringLiteral("times"), times },
                                                { QStringLiteral("values"), values } };
    }
    return File::saveJson(path, json);
}

bool HistoryManager::loadSampleDataJson(const QString &path, const QList<Parameter *> &parameters)
{
    const QJsonValue document = File::loadJson(path);
    // A missing or empty file has size 0 and returns false below without this warning.
    if (!document.isObject() && QFileInfo(path).size() > 0)
        qWarning("zel::HistoryManager::loadSampleDataJson %s holds no JSON object; nothing loaded",
                 qUtf8Printable(path));
    if (!document.isObject())
        return false;
    const QJsonObject json = document.toObject();
    const auto refuse = [&path](const Parameter *parameter, const char *why) {
        qWarning("zel::HistoryManager::loadSampleDataJson %s: %s %s; left unchanged",
                 qUtf8Printable(path), qUtf8Printable(parameter->name()), why);
    };
    for (Parameter *parameter : parameters) {
        auto *component = parameter ? qobject_cast<HistoryComponent *>(
                                              parameter->getComponent(Parameter::CID_History))
                                    : nullptr;
        if (!component)
            continue;
        const QJsonObject entry = json.value(parameter->name()).toObject();
        // A parameter the file does not mention gives an empty object here and is passed over
        // without a warning.
        if (entry.isEmpty())
            continue;
        // Everything is checked before the series is cleared, so that a broken entry loses
        // nothing.
        if (!entry.value(QStringLiteral("times")).isArray()
            || !entry.value(QStringLiteral("values")).isArray()) {
            refuse(parameter, "has no arrays \"times\" and \"values\"");
            continue;
        }
        const QVector<double> values = doubles(entry.value(QStringLiteral("values")));
        const QVector<double> times = doubles(entry.value(QStringLiteral("times")));
        if (times.size() != values.size()) {
            refuse(parameter, "has a different number of times and values");
            continue;
        }
        // The finite test is needed besides the order test: comparisons with NaN are false, so 1,
        // NaN, 0 would pass as sorted.
        if (!std::all_of(times.cbegin(), times.cend(), [](double t) { return std::isfinite(t); })
            || !std::is_sorted(times.cbegin(), times.cend())) {
            refuse(parameter, "has times that are not numbers in order");
            continue;
        }
        component->clear();
        component->replace(std::vector<qreal>(times.cbegin(), times.cend()),
                           std::vector<qreal>(values.cbegin(), values.cend()));
        // replace leaves the bounds alone; the graphs' Zoom Fit reads them.
        component->updateBounds();
    }
    // True means that the file held a JSON object, even if entries were refused or none matched a
    // parameter.
    return true;
}

} // namespace zel
