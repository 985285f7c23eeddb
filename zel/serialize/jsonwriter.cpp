#include "zel/serialize/jsonwriter.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

namespace {

constexpr QStringView TypeKey = u"@type";

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// QString's own order (UTF-16 code units, then length), inline: keys nearly always differ in
// their first unit, and the library's comparison is a call that first sorts out its cases.
bool unitsBefore(QStringView a, QStringView b)
{
    const char16_t *p = a.utf16();
    const char16_t *q = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return p[i] < q[i];
    }
    return a.size() < b.size();
}

bool isTypeKey(QStringView key)
{
    return key.size() == TypeKey.size()
        && std::equal(key.utf16(), key.utf16() + key.size(), TypeKey.utf16());
}

// Copies the text with its quotes to `out`, which has room for size + 2 bytes, and tells
// whether it may go out as it stands: printable ASCII without quote or backslash, as the keys
// and names of a project nearly always are. Checked in the same pass as the copy; when it is
// not plain, what was copied is to be thrown away.
bool putIfPlain(char *out, const char16_t *text, qsizetype size)
{
    *out++ = '"';
    bool special = false;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight or four units a step: most keys and texts of a project are longer than four.
    if (size >= 4) {
        const __m128i highest = _mm_set1_epi16(0x7f);
        const __m128i lowest = _mm_set1_epi16(0x20);
        const __m128i quote = _mm_set1_epi16('"');
        const __m128i backslash = _mm_set1_epi16('\\');
        __m128i found = _mm_setzero_si128();
        // Nonzero in a lane whose unit is above 0x7f, below 0x20, a quote or a backslash.
        const auto check = [&](__m128i units) {
            found = _mm_or_si128(found, _mm_subs_epu16(units, highest));
            found = _mm_or_si128(found, _mm_subs_epu16(lowest, units));
            found = _mm_or_si128(found, _mm_cmpeq_epi16(units, quote));
            found = _mm_or_si128(found, _mm_cmpeq_epi16(units, backslash));
        };
        // The bytes are exact for plain units; what others give is thrown away with the rest.
        const auto step8 = [&](qsizetype at) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
            check(units);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + at), _mm_packus_epi16(units, units));
        };
        const auto step4 = [&](qsizetype at) {
            // The four units twice, so that no lane holds anything else.
            __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + at));
            units = _mm_unpacklo_epi64(units, units);
            check(units);
            const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
            std::memcpy(out + at, &bytes, 4);
        };
        if (size >= 8) {
            for (; i + 8 <= size; i += 8)
                step8(i);
            // The last few units overlap the step before.
            if (i < size)
                step8(size - 8);
        } else {
            step4(0);
            step4(size - 4);
        }
        special = _mm_movemask_epi8(_mm_cmpeq_epi16(found, _mm_setzero_si128())) != 0xffff;
        i = size;
    }
#endif
    for (; i < size; ++i) {
        const char16_t u = text[i];
        special |= u >= 0x80 || u < 0x20 || u == '"' || u == '\\';
        out[i] = char(u);
    }
    out[size] = '"';
    return !special;
}

// Bytes at the end of the text, without QByteArray::append's general insertion.
void appendBytes(QByteArray &out, const char *bytes, qsizetype size)
{
    const qsizetype at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes, size_t(size));
}

void appendEscapedUnit(QByteArray &out, char16_t u)
{
    const char escaped[] = { '\\', 'u', hexDigit((u >> 12) & 15), hexDigit((u >> 8) & 15),
                             hexDigit((u >> 4) & 15), hexDigit(u & 15) };
    out.append(escaped, sizeof escaped);
}

} // namespace

JsonWriter::JsonWriter(int indent)
    : m_indent(std::max(indent, 0))
{
    m_levels.reserve(16);
    m_members.reserve(64);
}

QByteArray JsonWriter::takeText()
{
    QByteArray text = std::move(m_out);
    m_out = QByteArray();
    m_levels.clear();
    m_members.clear();
    m_keyPending = m_topWritten = false;
    m_nextType = QString();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Text of scalars

void JsonWriter::appendString(QByteArray &out, QStringView text)
{
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    const qsizetype at = out.size();
    out.resize(at + text.size() + 2);
    if (putIfPlain(out.data() + at, src, text.size()))
        return;
    out.truncate(at);
    out.reserve(at + text.size() + 2);
    out.append('"');
    while (src != end) {
        // A run that needs no escape goes in as one piece.
        const char16_t *run = src;
        while (src != end && *src < 0x80 && *src >= 0x20 && *src != '"' && *src != '\\')
            ++src;
        if (src != run) {
            const qsizetype n = src - run;
            const qsizetype at = out.size();
            out.resize(at + n);
            char *dst = out.data() + at;
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = char(run[i]);
            if (src == end)
                break;
        }
        const char16_t u = *src++;
        if (u < 0x80) {
            switch (u) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case '\b': out.append("\\b", 2); break;
            case '\f': out.append("\\f", 2); break;
            case '\n': out.append("\\n", 2); break;
            case '\r': out.append("\\r", 2); break;
            case '\t': out.append("\\t", 2); break;
            default: appendEscapedUnit(out, u); break;
            }
        } else if (u < 0x800) {
            const char bytes[] = { char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f)) };
            out.append(bytes, 2);
        } else if (!QChar::isSurrogate(u)) {
            const char bytes[] = { char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)),
                                   char(0x80 | (u & 0x3f)) };
            out.append(bytes, 3);
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            const char bytes[] = { char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)),
                                   char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f)) };
            out.append(bytes, 4);
        } else {
            // A lone half of a pair has no UTF-8: it stays an escape, as Qt writes it.
            appendEscapedUnit(out, u);
        }
    }
    out.append('"');
}

void JsonWriter::appendLatin1String(QByteArray &out, QLatin1StringView text)
{
    bool plain = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (!plain) {
        appendString(out, QString(text));
        return;
    }
    out.append('"');
    out.append(text.data(), text.size());
    out.append('"');
}

int JsonWriter::formatOtherDouble(char *text, double value)
{
    if (!std::isfinite(value)) {
        std::memcpy(text, "null", 4);
        return 4;
    }
    // Qt's 'g' form of the shortest digits that read back as the value: positional where that
    // is no longer than the exponent form (whose exponent has at least two digits).
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    const char *p = buffer;
    const char *const end = result.ptr;
    // At most a sign, 17 digits, a point and an exponent, or a point and the zeros before
    // digits where that is no longer than the exponent form: within MaxDoubleLength.
    int n = 0;
    if (*p == '-') {
        text[n++] = '-';
        ++p;
    }
    char digits[24];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int point = exponent + 1; // value = 0.digits × 10^point
    const int absExponent = std::abs(exponent);
    const int exponentDigits = absExponent >= 100 ? 3 : 2;
    const int positionalLength = point <= 0 ? 2 - point + count
                                            : (point < count ? count + 1 : point);
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    if (positionalLength <= exponentLength) {
        if (point <= 0) {
            text[n++] = '0';
            text[n++] = '.';
            for (int i = 0; i < -point; ++i)
                text[n++] = '0';
            std::memcpy(text + n, digits, count);
            n += count;
        } else if (point < count) {
            std::memcpy(text + n, digits, point);
            n += point;
            text[n++] = '.';
            std::memcpy(text + n, digits + point, count - point);
            n += count - point;
        } else {
            std::memcpy(text + n, digits, count);
            n += count;
            for (int i = count; i < point; ++i)
                text[n++] = '0';
        }
    } else {
        text[n++] = digits[0];
        if (count > 1) {
            text[n++] = '.';
            std::memcpy(text + n, digits + 1, count - 1);
            n += count - 1;
        }
        text[n++] = 'e';
        text[n++] = exponent < 0 ? '-' : '+';
        if (exponentDigits == 3)
            text[n++] = char('0' + absExponent / 100);
        text[n++] = char('0' + absExponent / 10 % 10);
        text[n++] = char('0' + absExponent % 10);
    }
    return n;
}

void JsonWriter::appendDouble(QByteArray &out, double value)
{
    char text[MaxDoubleLength];
    out.append(text, formatDouble(text, value));
}

// ---------------------------------------------------------------------------------------------
// Layout

void JsonWriter::appendIndent(int levels)
{
    const qsizetype n = qsizetype(levels) * m_indent;
    if (n <= 0)
        return;
    if (m_spaces.size() < n)
        m_spaces = QByteArray(n * 2, ' ');
    appendBytes(m_out, m_spaces.constData(), n);
}

void JsonWriter::separator(int depth, bool first)
{
    if (!first)
        m_out.append(',');
    if (m_indent > 0) {
        if (!first)
            m_out.append('\n');
        appendIndent(depth);
    }
}

void JsonWriter::beginValue(bool isObject)
{
    if (!isObject && !m_nextType.isNull())
        m_nextType = QString();
    if (m_levels.empty()) {
        Q_ASSERT(!m_topWritten);
        m_topWritten = true;
        return;
    }
    Level &level = m_levels.back();
    if (level.object) {
        Q_ASSERT(m_keyPending);
        m_keyPending = false;
        return;
    }
    separator(int(m_levels.size()), level.count == 0);
    ++level.count;
}

void JsonWriter::endValue(bool isNull)
{
    if (m_levels.empty() || !m_levels.back().object)
        return;
    Level &level = m_levels.back();
    Member &member = m_members.back();
    member.end = m_out.size();
    if (member.discard || (member.dropIfNull && isNull)) {
        m_out.truncate(member.separatorStart);
        m_members.pop_back();
        --level.count;
    }
}

void JsonWriter::writeMemberKey(const QString &key)
{
    Level &level = m_levels.back();
    const bool hasPrevious = m_members.size() > size_t(level.memberBase);
    // Made with its key: assigning one to an empty member is a call per member.
    Member &member = m_members.emplace_back(Member { key });
    if (hasPrevious)
        member.ascending = unitsBefore(m_members[m_members.size() - 2].key, key);
    if (!member.ascending)
        level.sorted = false;
    member.separatorStart = m_out.size();
    const int depth = int(m_levels.size());
    const bool first = level.count == 0;
    ++level.count;
    // Separator, indentation, key and colon in one piece and the key checked as it is copied:
    // a member costs one growth and one pass over its key.
    const qsizetype indent = m_indent > 0 ? qsizetype(depth) * m_indent : 0;
    const qsizetype separatorSize = (first ? 0 : 1) + (m_indent > 0 && !first ? 1 : 0) + indent;
    const qsizetype at = m_out.size();
    m_out.resize(at + separatorSize + key.size() + 2 + (m_indent > 0 ? 2 : 1));
    char *out = m_out.data() + at;
    if (!first) {
        *out++ = ',';
        if (m_indent > 0)
            *out++ = '\n';
    }
    if (indent > 0) {
        std::memset(out, ' ', size_t(indent));
        out += indent;
    }
    member.start = at + separatorSize;
    if (putIfPlain(out, QStringView(key).utf16(), key.size())) {
        out += key.size() + 2;
        *out++ = ':';
        if (m_indent > 0)
            *out = ' ';
        return;
    }
    // A key that needs escapes (rare): the separator stays, the key is written again.
    m_out.truncate(member.start);
    appendString(m_out, key);
    if (m_indent > 0)
        m_out.append(": ", 2);
    else
        m_out.append(':');
}

void JsonWriter::writeType(Level &level)
{
    static const QString typeKey = TypeKey.toString();
    level.typePending = false;
    writeMemberKey(typeKey);
    appendString(m_out, level.type);
    m_members.back().end = m_out.size();
}

void JsonWriter::key(const QString &key)
{
    Q_ASSERT(!m_levels.empty() && m_levels.back().object && !m_keyPending);
    Level &level = m_levels.back();
    if (level.typePending && unitsBefore(TypeKey, key))
        writeType(level);
    if (level.typeGiven && isTypeKey(key)) {
        // The given type replaces the object's own: its member is written and dropped again.
        const bool sorted = level.sorted;
        writeMemberKey(key);
        level.sorted = sorted;
        m_members.back().discard = true;
    } else {
        writeMemberKey(key);
    }
    m_keyPending = true;
}

void JsonWriter::setNextObjectType(const QJsonValue &type)
{
    m_nextType = type.isString() ? type.toString() : QString();
}

void JsonWriter::setNextObjectType(const QString &type)
{
    m_nextType = type.isEmpty() ? QString() : type;
}

void JsonWriter::dropMemberIfNull()
{
    Q_ASSERT(m_keyPending);
    m_members.back().dropIfNull = true;
}

void JsonWriter::reorder(Level &level, int depth)
{
    const qsizetype base = level.memberBase;
    const qsizetype n = qsizetype(m_members.size()) - base;
    std::vector<qsizetype> order(n);
    std::iota(order.begin(), order.end(), base);
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        return m_members[a].key < m_members[b].key;
    });
    const QByteArray old = m_out.mid(level.contentStart);
    const qsizetype offset = level.contentStart;
    m_out.truncate(level.contentStart);
    level.count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Member &member = m_members[order[i]];
        // Of members with one key, the one written last counts.
        if (i + 1 < n && m_members[order[i + 1]].key == member.key)
            continue;
        if (member.removed)
            continue;
        separator(depth, level.count == 0);
        m_out.append(old.constData() + (member.start - offset), member.end - member.start);
        ++level.count;
    }
}

// ---------------------------------------------------------------------------------------------
// Containers

void JsonWriter::beginObject()
{
    QString type = std::exchange(m_nextType, QString());
    beginValue(true);
    m_out.append('{');
    if (m_indent > 0)
        m_out.append('\n');
    Level level;
    level.object = true;
    level.contentStart = m_out.size();
    level.memberBase = qsizetype(m_members.size());
    if (!type.isNull()) {
        level.type = std::move(type);
        level.typePending = level.typeGiven = true;
    }
    m_levels.push_back(std::move(level));
}

void JsonWriter::endObject()
{
    Q_ASSERT(!m_levels.empty() && m_levels.back().object && !m_keyPending);
    Level &level = m_levels.back();
    const int depth = int(m_levels.size());
    if (level.typePending)
        writeType(level);
    if (!level.sorted)
        reorder(level, depth);
    // Line break, indentation, brace and the final line break in one piece.
    const bool lineBreak = level.count > 0 && m_indent > 0;
    const bool last = depth == 1 && m_indent > 0;
    const qsizetype indent = m_indent > 0 ? qsizetype(depth - 1) * m_indent : 0;
    const qsizetype at = m_out.size();
    m_out.resize(at + (lineBreak ? 1 : 0) + indent + 1 + (last ? 1 : 0));
    char *out = m_out.data() + at;
    if (lineBreak)
        *out++ = '\n';
    std::memset(out, ' ', size_t(indent));
    out += indent;
    *out++ = '}';
    if (last)
        *out = '\n';
    m_members.erase(m_members.begin() + level.memberBase, m_members.end());
    m_levels.pop_back();
    endValue(false);
}

void JsonWriter::beginArray()
{
    beginValue(false);
    m_out.append('[');
    if (m_indent > 0)
        m_out.append('\n');
    Level level;
    level.contentStart = m_out.size();
    level.memberBase = qsizetype(m_members.size());
    m_levels.push_back(std::move(level));
}

void JsonWriter::endArray()
{
    Q_ASSERT(!m_levels.empty() && !m_levels.back().object);
    const Level &level = m_levels.back();
    const int depth = int(m_levels.size());
    if (level.count > 0 && m_indent > 0)
        m_out.append('\n');
    appendIndent(depth - 1);
    m_out.append(']');
    m_levels.pop_back();
    if (m_levels.empty() && m_indent > 0)
        m_out.append('\n');
    endValue(false);
}

// ---------------------------------------------------------------------------------------------
// Scalars

void JsonWriter::nullValue()
{
    beginValue(false);
    appendBytes(m_out, "null", 4);
    endValue(true);
}

void JsonWriter::undefinedValue()
{
    if (m_levels.empty() || !m_levels.back().object) {
        // An array keeps it, and writes it as null; so does a lone value.
        nullValue();
        return;
    }
    Q_ASSERT(m_keyPending);
    m_keyPending = false;
    Level &level = m_levels.back();
    Member &member = m_members.back();
    m_out.truncate(member.separatorStart);
    --level.count;
    if (level.sorted || member.discard) {
        // Nothing before it has its key.
        m_members.pop_back();
    } else {
        member.removed = true;
        member.start = member.end = m_out.size();
    }
}

void JsonWriter::boolValue(bool value)
{
    beginValue(false);
    if (value)
        appendBytes(m_out, "true", 4);
    else
        appendBytes(m_out, "false", 5);
    endValue(false);
}

void JsonWriter::doubleValue(double value)
{
    beginValue(false);
    appendDouble(m_out, value);
    endValue(false);
}

void JsonWriter::integerValue(qint64 value)
{
    beginValue(false);
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    appendBytes(m_out, buffer, result.ptr - buffer);
    endValue(false);
}

void JsonWriter::stringValue(QStringView value)
{
    beginValue(false);
    appendString(m_out, value);
    endValue(false);
}

void JsonWriter::stringValue(QLatin1StringView value)
{
    beginValue(false);
    appendLatin1String(m_out, value);
    endValue(false);
}

void JsonWriter::value(const QJsonObject &object)
{
    beginObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        key(it.key());
        value(it.value());
    }
    endObject();
}

void JsonWriter::value(const QJsonArray &array)
{
    beginArray();
    for (const QJsonValue &element : array)
        value(element);
    endArray();
}

void JsonWriter::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        nullValue();
        return;
    case QJsonValue::Undefined:
        undefinedValue();
        return;
    case QJsonValue::Bool:
        boolValue(value.toBool());
        return;
    case QJsonValue::Double: {
        // An integer the value holds as one is written exactly, as Qt does. Up to 2^53 a
        // whole double gives the same digits, so only larger ones need the stored kind.
        const double d = value.toDouble();
        if (std::isfinite(d) && std::abs(d) >= MaxExactInteger && d == std::trunc(d)
            && value.toVariant().metaType().id() == QMetaType::LongLong) {
            integerValue(value.toInteger());
            return;
        }
        doubleValue(d);
        return;
    }
    case QJsonValue::String:
        stringValue(value.toString());
        return;
    case QJsonValue::Array:
        this->value(value.toArray());
        return;
    case QJsonValue::Object:
        this->value(value.toObject());
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Writers of classes

namespace {

QHash<const QMetaObject *, JsonStreamWriter> &writers()
{
    static QHash<const QMetaObject *, JsonStreamWriter> table;
    return table;
}

} // namespace

bool registerJsonStreamWriter(const QMetaObject *metaObject, JsonStreamWriter writer)
{
    writers().insert(metaObject, writer);
    return true;
}

JsonStreamWriter jsonStreamWriter(const QMetaObject *metaObject)
{
    return writers().value(metaObject, nullptr);
}

void writeObjectJson(JsonWriter &writer, JsonContext *context, QObject *object)
{
    if (!object) {
        writer.nullValue();
        return;
    }
    const QMetaObject *metaObject = object->metaObject();
    const JsonStreamWriter own = jsonStreamWriter(metaObject);
    if (!own) {
        writer.value(context->toJson(object));
        return;
    }
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    const QString type = mapper ? mapper->typeName(metaObject) : QString();
    if (type.isEmpty())
        qWarning() << "zel::JsonContext::toJson"
                   << "Unregistered type for" << object;
    writer.setNextObjectType(type);
    own(object, writer, context);
}

void writeObjectListJson(JsonWriter &writer, JsonContext *context, const QList<QObject *> &objects)
{
    writer.beginArray();
    for (QObject *object : objects)
        writeObjectJson(writer, context, object);
    writer.endArray();
}

QByteArray compactObjectJson(JsonContext *context, QObject *object)
{
    JsonWriter writer;
    writeObjectJson(writer, context, object);
    return writer.takeText();
}

} // namespace zel
