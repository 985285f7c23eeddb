#include "zel/serialize/jsonreader.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zel {

namespace {

constexpr int MaxStraightDepth = 512;

// Eight bytes at a time, the lowest at the lowest address; texts are short stretches between
// stop bytes (a line's indentation, a key), so a byte loop spends most of its time testing.
constexpr bool WideSteps = std::endian::native == std::endian::little;
constexpr std::uint64_t Ones = 0x0101010101010101u;
constexpr std::uint64_t Highs = 0x8080808080808080u;

inline std::uint64_t load8(const void *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of the first byte equal to `byte`, and perhaps of later ones.
inline std::uint64_t bytesEqual(std::uint64_t word, uchar byte)
{
    const std::uint64_t x = word ^ (Ones * byte);
    return (x - Ones) & ~x & Highs;
}

// Index of the first flagged byte of a nonzero mask.
inline int firstFlagged(std::uint64_t mask)
{
    return std::countr_zero(mask) >> 3;
}

// Past the spaces, tabs and line ends at p.
template<typename Char> inline const Char *skipSpace(const Char *p, const Char *end)
{
    while (p < end) {
        const uchar c = uchar(*p);
        if (c > ' ')
            return p;
        if (c == ' ') {
            // Runs of blanks (indentation) in wide steps.
            if constexpr (WideSteps) {
                if (end - p >= 8) {
                    const std::uint64_t other = load8(p) ^ (Ones * ' ');
                    p += other ? firstFlagged(other) : 8;
                    continue;
                }
            }
            ++p;
            continue;
        }
        if (c != '\n' && c != '\r' && c != '\t')
            return p;
        ++p;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// The check

struct Checker
{
    const uchar *p = nullptr;
    const uchar *end = nullptr;
    // Filled when given: (begin, end) offsets of each container, in opening order.
    std::vector<std::pair<qsizetype, qsizetype>> *containers = nullptr;
    const uchar *base = nullptr;
    // Filled when given, with the containers: each one's members or elements, so that views
    // of them need not find them in the text again.
    std::vector<StraightJsonText::Span> *spans = nullptr;
    std::vector<std::pair<quint32, quint32>> *spanRanges = nullptr;
    int depth = 0;
    // Whether the string checked last has no escape and no byte beyond ASCII.
    bool plainString = true;
    // The spans of the containers still open, innermost last.
    std::vector<StraightJsonText::Span> pending;

    std::size_t open()
    {
        if (!containers)
            return 0;
        containers->emplace_back(p - base, 0);
        if (spans)
            spanRanges->emplace_back(0, 0);
        return containers->size() - 1;
    }

    // `mark`: where the container's own spans begin among the pending ones.
    void close(std::size_t index, std::size_t mark)
    {
        if (!containers)
            return;
        (*containers)[index].second = p - base;
        if (!spans)
            return;
        (*spanRanges)[index] = { quint32(spans->size()), quint32(pending.size() - mark) };
        spans->insert(spans->end(), pending.begin() + qsizetype(mark), pending.end());
        pending.resize(mark);
    }

    quint32 offset(const uchar *at) const { return quint32(at - base); }

    // The place the container about to be checked at p will take, when spans are kept.
    qint32 nextContainer() const
    {
        if (!spans || p >= end || (*p != '{' && *p != '['))
            return -1;
        return qint32(containers->size());
    }

    void keep(const uchar *keyBegin, const uchar *keyEnd, bool plainKey, const uchar *valueBegin,
              qint32 container)
    {
        if (spans) {
            pending.push_back({ offset(keyBegin), offset(keyEnd), offset(valueBegin), offset(p),
                                container, plainKey });
        }
    }

    void space() { p = skipSpace(p, end); }

    static int hexDigit(uchar c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // One UTF-8 sequence starting at p (a byte of 0x80 or more): strict, no noncharacter.
    bool utf8()
    {
        const uchar b = *p;
        int length;
        char32_t code;
        if (b >= 0xc2 && b <= 0xdf) {
            length = 2;
            code = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            length = 3;
            code = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)))
            return false;
        if (code >= 0xd800 && code <= 0xdfff)
            return false;
        if ((code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe)
            return false;
        p += length;
        return true;
    }

    // The high bit of the first byte a string's check must look at (a quote, a backslash, a
    // control character or a byte of UTF-8 beyond ASCII), and perhaps of later ones.
    static std::uint64_t stringStops(std::uint64_t word)
    {
        // Bytes below a flagged one are plain, so no borrow reaches the first flagged byte.
        return bytesEqual(word, '"') | bytesEqual(word, '\\')
            | ((((word - Ones * 0x20) & ~word) | word) & Highs);
    }

    bool string()
    {
        ++p; // the opening quote
        plainString = true;
        while (p < end) {
            if constexpr (WideSteps) {
                while (end - p >= 8) {
                    const std::uint64_t stops = stringStops(load8(p));
                    if (stops) {
                        p += firstFlagged(stops);
                        break;
                    }
                    p += 8;
                }
                if (p == end)
                    return false;
            }
            const uchar c = *p;
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                plainString = false;
                if (end - p < 2)
                    return false;
                switch (p[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    p += 2;
                    continue;
                case 'u': {
                    if (end - p < 6)
                        return false;
                    int code = 0;
                    for (int i = 2; i < 6; ++i) {
                        const int digit = hexDigit(p[i]);
                        if (digit < 0)
                            return false;
                        code = code * 16 + digit;
                    }
                    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                        return false;
                    p += 6;
                    continue;
                }
                default:
                    return false;
                }
            }
            if (c >= 0x80) {
                plainString = false;
                if (!utf8())
                    return false;
                continue;
            }
            ++p;
        }
        return false;
    }

    bool number()
    {
        const uchar *start = p;
        if (p < end && *p == '-')
            ++p;
        if (p >= end)
            return false;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        } else {
            return false;
        }
        const qsizetype integerDigits = p - start - (*start == '-' ? 1 : 0);
        bool integer = true;
        if (p < end && *p == '.') {
            integer = false;
            ++p;
            const uchar *digits = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            if (p == digits)
                return false;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            integer = false;
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            const uchar *digits = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            if (p == digits)
                return false;
        }
        if (integer)
            return integerDigits <= 15;
        // Long mantissas and exponents out of the normal range are left to Qt.
        if (p - start > 40)
            return false;
        double value = 0;
        const auto result = std::from_chars(reinterpret_cast<const char *>(start),
                                            reinterpret_cast<const char *>(p), value);
        return result.ec == std::errc() && result.ptr == reinterpret_cast<const char *>(p)
            && std::isfinite(value) && (value == 0 || std::fabs(value) >= 2.2250738585072014e-308);
    }

    bool literal(const char *word, qsizetype length)
    {
        if (end - p < length || std::memcmp(p, word, std::size_t(length)) != 0)
            return false;
        p += length;
        return true;
    }

    bool value()
    {
        if (p >= end)
            return false;
        switch (*p) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            return string();
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case 'n':
            return literal("null", 4);
        default:
            return number();
        }
    }

    bool object()
    {
        if (++depth > MaxStraightDepth)
            return false;
        const std::size_t index = open();
        const std::size_t mark = pending.size();
        ++p;
        space();
        if (p < end && *p == '}') {
            ++p;
            close(index, mark);
            --depth;
            return true;
        }
        while (true) {
            const uchar *keyBegin = p + 1;
            if (p >= end || *p != '"' || !string())
                return false;
            const uchar *keyEnd = p - 1;
            const bool plainKey = plainString;
            space();
            if (p >= end || *p != ':')
                return false;
            ++p;
            space();
            const uchar *valueBegin = p;
            const qint32 container = nextContainer();
            if (!value())
                return false;
            keep(keyBegin, keyEnd, plainKey, valueBegin, container);
            space();
            if (p >= end)
                return false;
            if (*p == ',') {
                ++p;
                space();
                continue;
            }
            if (*p != '}')
                return false;
            ++p;
            close(index, mark);
            --depth;
            return true;
        }
    }

    bool array()
    {
        if (++depth > MaxStraightDepth)
            return false;
        const std::size_t index = open();
        const std::size_t mark = pending.size();
        ++p;
        space();
        if (p < end && *p == ']') {
            ++p;
            close(index, mark);
            --depth;
            return true;
        }
        while (true) {
            const uchar *valueBegin = p;
            const qint32 container = nextContainer();
            if (!value())
                return false;
            keep(valueBegin, valueBegin, true, valueBegin, container);
            space();
            if (p >= end)
                return false;
            if (*p == ',') {
                ++p;
                space();
                continue;
            }
            if (*p != ']')
                return false;
            ++p;
            close(index, mark);
            --depth;
            return true;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Walking checked text

// Past the string whose opening quote is at p.
inline const char *skipString(const char *p, const char *end)
{
    ++p;
    if constexpr (WideSteps) {
        // Most strings are short and plain: their end is near, and a backslash first means an
        // escape to step over.
        while (end - p >= 8) {
            const std::uint64_t word = load8(p);
            const std::uint64_t stops = bytesEqual(word, '"') | bytesEqual(word, '\\');
            if (!stops) {
                p += 8;
                continue;
            }
            p += firstFlagged(stops);
            if (*p == '"')
                return p + 1;
            p += 2;
        }
    }
    while (true) {
        const char *quote = static_cast<const char *>(std::memchr(p, '"', std::size_t(end - p)));
        // Checked text: the string ends. Count the backslashes before the quote.
        const char *back = quote;
        while (back > p && back[-1] == '\\')
            --back;
        if (((quote - back) & 1) == 0)
            return quote + 1;
        p = quote + 1;
    }
}

// Past the value that starts at p.
const char *skipValue(const char *p, const char *end, const StraightJsonText *text)
{
    switch (*p) {
    case '"':
        return skipString(p, end);
    case '{':
    case '[': {
        if (text)
            return text->containerEnd(p);
        int depth = 0;
        while (true) {
            const char c = *p;
            if (c == '"') {
                p = skipString(p, end);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return p + 1;
            }
            ++p;
        }
    }
    case 't':
    case 'n':
        return p + 4; // checked text: true, null
    case 'f':
        return p + 5;
    default:
        // A number: checked text goes on with a blank, a comma or a closing bracket.
        while (p < end && uchar(*p) > ' ' && *p != ',' && *p != '}' && *p != ']')
            ++p;
        return p;
    }
}

void appendUtf16(QString &out, char32_t code)
{
    if (code < 0x10000) {
        out.append(QChar(char16_t(code)));
    } else {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    }
}

// The string between the quotes [begin, end) of checked text.
QString decodeString(const char *begin, const char *end)
{
    const char *backslash
        = static_cast<const char *>(std::memchr(begin, '\\', std::size_t(end - begin)));
    if (!backslash)
        return QString::fromUtf8(begin, end - begin);
    QString out;
    out.reserve(end - begin);
    const char *p = begin;
    while (p < end) {
        const char *next = static_cast<const char *>(std::memchr(p, '\\', std::size_t(end - p)));
        if (!next)
            next = end;
        if (next > p)
            out.append(QString::fromUtf8(p, next - p));
        if (next == end)
            break;
        p = next + 1;
        switch (*p) {
        case 'b':
            out.append(QLatin1Char('\b'));
            break;
        case 'f':
            out.append(QLatin1Char('\f'));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'u': {
            char32_t code = 0;
            for (int i = 1; i <= 4; ++i)
                code = code * 16 + char32_t(Checker::hexDigit(uchar(p[i])));
            appendUtf16(out, code);
            p += 4;
            break;
        }
        default: // '"', '\\', '/'
            out.append(QLatin1Char(*p));
            break;
        }
        ++p;
    }
    return out;
}

QJsonValue numberValue(const char *begin, const char *end)
{
    // As Qt's parser keeps numbers: an integer literal as an integer, any other number as an
    // integer too when it is integral and fits, else as a double.
    bool integer = true;
    for (const char *p = begin; p < end; ++p) {
        if (*p == '.' || *p == 'e' || *p == 'E') {
            integer = false;
            break;
        }
    }
    if (integer) {
        qint64 n = 0;
        std::from_chars(begin, end, n);
        return QJsonValue(n);
    }
    double d = 0;
    std::from_chars(begin, end, d);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d)
        return QJsonValue(qint64(d));
    return QJsonValue(d);
}

QHash<const QMetaObject *, JsonStreamReader> &readers()
{
    static QHash<const QMetaObject *, JsonStreamReader> table;
    return table;
}

} // namespace

static bool checkText(const QByteArray &text,
                      std::vector<std::pair<qsizetype, qsizetype>> *containers,
                      std::vector<StraightJsonText::Span> *spans = nullptr,
                      std::vector<std::pair<quint32, quint32>> *spanRanges = nullptr)
{
    Checker checker;
    checker.p = reinterpret_cast<const uchar *>(text.constData());
    checker.end = checker.p + text.size();
    checker.base = checker.p;
    checker.containers = containers;
    // Spans hold offsets of 32 bits.
    if (containers && spans
        && quint64(text.size()) < quint64(std::numeric_limits<quint32>::max())) {
        checker.spans = spans;
        checker.spanRanges = spanRanges;
    }
    checker.space();
    if (checker.p >= checker.end)
        return false;
    if (*checker.p == '{') {
        if (!checker.object())
            return false;
    } else if (*checker.p == '[') {
        if (!checker.array())
            return false;
    } else {
        return false;
    }
    checker.space();
    return checker.p == checker.end;
}

bool isStraightJsonText(const QByteArray &text)
{
    return checkText(text, nullptr);
}

JsonValueView straightJsonRoot(const QByteArray &text)
{
    const char *end = text.constData() + text.size();
    const char *begin = skipSpace(text.constData(), end);
    return JsonValueView(begin, skipValue(begin, end, nullptr), nullptr, true);
}

StraightJsonText::StraightJsonText(const QByteArray &text)
    : m_text(text)
{
    m_valid = checkText(m_text, &m_containers, &m_spans, &m_spanRanges);
    if (!m_valid) {
        m_containers = {};
        m_spans = {};
        m_spanRanges = {};
    }
}

bool StraightJsonText::spans(qint32 index, const Span *&first, qsizetype &count) const
{
    if (index < 0 || std::size_t(index) >= m_spanRanges.size())
        return false;
    const auto [begin, size] = m_spanRanges[std::size_t(index)];
    first = m_spans.data() + begin;
    count = size;
    return true;
}

JsonValueView StraightJsonText::root() const
{
    Q_ASSERT(m_valid);
    const char *end = m_text.constData() + m_text.size();
    const char *begin = skipSpace(m_text.constData(), end);
    return JsonValueView(begin, containerEnd(begin), this, true, 0);
}

const char *StraightJsonText::containerEnd(const char *begin) const
{
    const qsizetype offset = begin - m_text.constData();
    // A list's members are asked for one after the other, each skipping the containers nested
    // in the one before; a member's own members come right after it. A few steps forward from
    // the last find reach nearly all of them, where a search of the whole table would reach
    // into memory far apart for each.
    constexpr std::size_t Steps = 4;
    std::size_t index = m_next;
    const std::size_t stop = std::min(m_containers.size(), m_next + Steps);
    while (index < stop && m_containers[index].first < offset)
        ++index;
    if (index == stop || m_containers[index].first != offset) {
        index = std::size_t(
            std::lower_bound(m_containers.begin(), m_containers.end(), offset,
                             [](const std::pair<qsizetype, qsizetype> &c, qsizetype o) {
                                 return c.first < o;
                             })
            - m_containers.begin());
    }
    Q_ASSERT(index < m_containers.size() && m_containers[index].first == offset);
    m_next = index + 1;
    return m_text.constData() + m_containers[index].second;
}

QJsonValue JsonValueView::toJsonValue() const
{
    if (!m_begin)
        return QJsonValue(QJsonValue::Undefined);
    switch (*m_begin) {
    case 'n':
        return QJsonValue(QJsonValue::Null);
    case 't':
        return QJsonValue(true);
    case 'f':
        return QJsonValue(false);
    case '"':
        return QJsonValue(decodeString(m_begin + 1, m_end - 1));
    case '{':
        if (!m_root && *skipSpace(m_begin + 1, m_end) == '}')
            return QJsonObject();
        return QJsonDocument::fromJson(QByteArray::fromRawData(m_begin, m_end - m_begin)).object();
    case '[':
        if (!m_root && *skipSpace(m_begin + 1, m_end) == ']')
            return QJsonArray();
        return QJsonDocument::fromJson(QByteArray::fromRawData(m_begin, m_end - m_begin)).array();
    default:
        return numberValue(m_begin, m_end);
    }
}

QString JsonValueView::toString() const
{
    if (!isString())
        return QString();
    return decodeString(m_begin + 1, m_end - 1);
}

JsonObjectView::JsonObjectView(const JsonValueView &object)
{
    Q_ASSERT(object.isObject());
    const StraightJsonText *text = object.text();
    const StraightJsonText::Span *span = nullptr;
    qsizetype count = 0;
    if (text && text->spans(object.container(), span, count)) {
        // The check found the members already.
        const char *base = text->data();
        m_members.reserve(count);
        for (const StraightJsonText::Span *s = span; s != span + count; ++s) {
            m_members.append({ base + s->keyBegin, base + s->keyEnd, s->plainKey,
                               JsonValueView(base + s->valueBegin, base + s->valueEnd, text, false,
                                             s->container) });
        }
        return;
    }
    const char *end = object.end();
    const char *p = skipSpace(object.begin() + 1, end);
    if (*p == '}')
        return;
    while (true) {
        Member member;
        member.key = p + 1;
        // Keys are short: one walk over the bytes finds the closing quote and whether the
        // bytes are the key. Checked text: a backslash is followed by the byte it escapes
        // (which may be a quote; a \u's four digits never are), and the key is closed.
        bool plain = true;
        const char *k = member.key;
        while (true) {
            if constexpr (WideSteps) {
                while (end - k >= 8) {
                    const std::uint64_t stops = Checker::stringStops(load8(k));
                    if (stops) {
                        k += firstFlagged(stops);
                        break;
                    }
                    k += 8;
                }
            }
            if (*k == '"')
                break;
            if (*k == '\\') {
                plain = false;
                k += 2;
                continue;
            }
            if (uchar(*k) >= 0x80)
                plain = false;
            ++k;
        }
        member.keyEnd = k;
        member.plainKey = plain;
        p = skipSpace(k + 1, end) + 1; // the colon
        p = skipSpace(p, end);
        const char *valueEnd = skipValue(p, end, object.text());
        member.value = JsonValueView(p, valueEnd, object.text());
        m_members.append(member);
        p = skipSpace(valueEnd, end);
        if (*p != ',')
            return;
        p = skipSpace(p + 1, end);
    }
}

bool JsonObjectView::keyEquals(const Member &member, QLatin1StringView key) const
{
    if (member.plainKey) {
        return member.keyEnd - member.key == key.size()
            && std::memcmp(member.key, key.data(), std::size_t(key.size())) == 0;
    }
    return decodeString(member.key, member.keyEnd) == key;
}

bool JsonObjectView::sameKey(const Member &a, const Member &b) const
{
    if (a.plainKey && b.plainKey) {
        return a.keyEnd - a.key == b.keyEnd - b.key
            && std::memcmp(a.key, b.key, std::size_t(a.keyEnd - a.key)) == 0;
    }
    return decodeString(a.key, a.keyEnd) == decodeString(b.key, b.keyEnd);
}

QString JsonObjectView::keyAt(qsizetype index) const
{
    const Member &member = m_members[index];
    return decodeString(member.key, member.keyEnd);
}

bool JsonObjectView::isLastOfKey(qsizetype index) const
{
    for (qsizetype i = index + 1; i < m_members.size(); ++i) {
        if (sameKey(m_members[i], m_members[index]))
            return false;
    }
    return true;
}

JsonValueView JsonObjectView::member(QLatin1StringView key) const
{
    // A reader asks for each of a few members by name: the plain keys, nearly all of them, are
    // told apart by their length and bytes right here, without a call per member passed.
    const qsizetype length = key.size();
    for (qsizetype i = m_members.size() - 1; i >= 0; --i) {
        const Member &candidate = m_members[i];
        if (candidate.plainKey) {
            if (candidate.keyEnd - candidate.key == length
                && std::memcmp(candidate.key, key.data(), std::size_t(length)) == 0)
                return candidate.value;
        } else if (keyEquals(candidate, key)) {
            return candidate.value;
        }
    }
    return JsonValueView();
}

JsonArrayView::JsonArrayView(const JsonValueView &array)
{
    Q_ASSERT(array.isArray());
    const StraightJsonText *text = array.text();
    const StraightJsonText::Span *span = nullptr;
    qsizetype count = 0;
    if (text && text->spans(array.container(), span, count)) {
        const char *base = text->data();
        m_elements.reserve(std::size_t(count));
        for (const StraightJsonText::Span *s = span; s != span + count; ++s) {
            m_elements.emplace_back(base + s->valueBegin, base + s->valueEnd, text, false,
                                    s->container);
        }
        return;
    }
    const char *end = array.end();
    const char *p = skipSpace(array.begin() + 1, end);
    if (*p == ']')
        return;
    while (true) {
        const char *valueEnd = skipValue(p, end, array.text());
        m_elements.emplace_back(p, valueEnd, array.text());
        p = skipSpace(valueEnd, end);
        if (*p != ',')
            return;
        p = skipSpace(p + 1, end);
    }
}

bool registerJsonStreamReader(const QMetaObject *metaObject, JsonStreamReader reader)
{
    readers().insert(metaObject, reader);
    return true;
}

JsonStreamReader jsonStreamReader(const QMetaObject *metaObject)
{
    return readers().value(metaObject, nullptr);
}

} // namespace zel
