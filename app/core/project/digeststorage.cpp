#include "app/core/project/digeststorage.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them (Qt's
// own code was a third of a save); Qt's code where OpenSSL cannot set up the digest.
class Sha256
{
public:
    Sha256()
        : m_context(EVP_MD_CTX_new())
    {
        if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(m_context);
            m_context = nullptr;
            m_fallback.emplace(QCryptographicHash::Sha256);
        }
    }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Q_DISABLE_COPY_MOVE(Sha256)

    void addData(QByteArrayView data)
    {
        if (m_fallback)
            m_fallback->addData(data);
        else
            EVP_DigestUpdate(m_context, data.data(), size_t(data.size()));
    }

    QByteArray result()
    {
        if (m_fallback)
            return m_fallback->result();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_context, digest, &size);
        return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size));
    }

private:
    EVP_MD_CTX *m_context = nullptr;
    std::optional<QCryptographicHash> m_fallback;
};

bool holdsParameters(const QString &fileName)
{
    return fileName == QLatin1String("context.json")
        || fileName == QLatin1String("userconfig.json");
}

// A graph tile that scrolls moves its time window every frame, and over time its X axis with
// it; one that fits itself to its data moves its axes. The save keeps them, so that the tile
// opens where it was, but the plant moved them, not an edit: what drives them is left out of
// the digest. A window that stays where the user put it still counts.
QJsonValue withoutLiveWindows(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue item = array.at(i);
            if (item.isObject() || item.isArray())
                array.replace(i, withoutLiveWindows(item));
        }
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isObject() || it->isArray())
            *it = withoutLiveWindows(*it);
    }
    if (object.value(QLatin1String("@type")) != QLatin1String("TileGraph"))
        return object;
    const bool scrolling = object.value(QLatin1String("autoScroll")).toBool();
    const bool fitting = object.value(QLatin1String("fitData")).toBool();
    const QJsonValue xData = object.value(QLatin1String("xAxisData"));
    const bool overTime = xData.isNull() || xData.isUndefined();
    if (scrolling) {
        object.remove(QLatin1String("timeMin"));
        object.remove(QLatin1String("timeMax"));
    }
    if ((scrolling && overTime) || fitting) {
        object.remove(QLatin1String("axisXmin"));
        object.remove(QLatin1String("axisXmax"));
    }
    if (fitting) {
        object.remove(QLatin1String("axisYmin"));
        object.remove(QLatin1String("axisYmax"));
    }
    return object;
}

// False when the text is not a JSON document.
bool addWithoutLiveWindows(Sha256 &hash, const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonValue root = document.isArray() ? QJsonValue(document.array())
                                               : QJsonValue(document.object());
    const QJsonValue kept = withoutLiveWindows(root);
    hash.addData(kept.isArray() ? QJsonDocument(kept.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(kept.toObject()).toJson(QJsonDocument::Compact));
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The bytes a scan stops at, and the 0 that ends a QByteArray's text: a 0 inside the text ends
// the search early, and the caller takes the text for something else than JSON. A table, as the
// stops of JSON text come every few bytes: a C library search per stop costs more than the
// bytes between them.
struct Stops
{
    explicit constexpr Stops(const char *bytes)
    {
        for (; *bytes; ++bytes)
            stop[static_cast<unsigned char>(*bytes)] = true;
        stop[0] = true;
    }
    bool stop[256] = {};
};

constexpr Stops StringStops("\"\\");
constexpr Stops StructureStops("\"{}[], \n\r\t");

const char *findAny(const char *p, const char *end, const Stops &stops)
{
    for (; p < end; ++p) {
        if (stops.stop[static_cast<unsigned char>(*p)])
            return *p ? p : nullptr;
    }
    return nullptr;
}

// Past the text that starts at `p` (at its opening quote); null when it does not end.
const char *skipString(const char *p, const char *end)
{
    for (++p; p < end;) {
        p = findAny(p, end, StringStops);
        if (!p)
            return nullptr;
        if (*p == '"')
            return p + 1;
        p += 2;
    }
    return nullptr;
}

// Past the value that starts at `p`; null when it does not end.
const char *skipValue(const char *p, const char *end)
{
    if (p >= end)
        return nullptr;
    if (*p == '"')
        return skipString(p, end);
    if (*p == '{' || *p == '[') {
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                p = skipString(p, end);
                if (!p)
                    return nullptr;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return p + 1;
            ++p;
        }
        return nullptr;
    }
    while (p < end && *p != ',' && *p != '}' && *p != ']' && !isSpace(*p))
        ++p;
    return p;
}

// Gathers the many short pieces of a text that a scan keeps into blocks for the hash: one hash
// update per line of indented text costs more than the copy.
class Gathered
{
public:
    explicit Gathered(Sha256 &hash)
        : m_hash(hash)
    {
    }
    Q_DISABLE_COPY_MOVE(Gathered)

    // The last byte added always stays in the block, so that retract() can take it back.
    void add(const char *from, const char *to)
    {
        const std::size_t size = std::size_t(to - from);
        if (size == 0)
            return;
        if (m_size + size > sizeof m_block) {
            flush();
            if (size >= sizeof m_block) {
                m_hash.addData(QByteArrayView(from, qsizetype(size - 1)));
                m_block[0] = to[-1];
                m_size = 1;
                return;
            }
        }
        std::memcpy(m_block + m_size, from, size);
        m_size += size;
    }
    // Takes back the last byte added when it is `c`.
    void retract(char c)
    {
        if (m_size > 0 && m_block[m_size - 1] == c)
            --m_size;
    }
    void flush()
    {
        m_hash.addData(QByteArrayView(m_block, qsizetype(m_size)));
        m_size = 0;
    }

private:
    Sha256 &m_hash;
    std::size_t m_size = 0;
    char m_block[16384];
};

// The value of the member whose key ends at `p`: past the colon and the white space around it;
// null when no colon follows.
const char *valueAfterKey(const char *p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    if (p >= end || *p != ':')
        return nullptr;
    ++p;
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// A parameter's history component that holds nothing but what any history starts with, as
// starting the data log makes one on every logged parameter: the log is no edit of the project.
// Its line may be drawn either way (a polled parameter's starts as straight segments).
bool isUntouchedHistory(const char *from, const char *to)
{
    const QJsonDocument document
            = QJsonDocument::fromJson(QByteArray::fromRawData(from, qsizetype(to - from)));
    if (!document.isObject())
        return false;
    QJsonObject object = document.object();
    object.remove(QLatin1String("@type"));
    object.remove(QLatin1String("@id"));
    const int interpolation = object.value(QLatin1String("interpolation")).toInt(-1);
    if (interpolation != 0 && interpolation != 1)
        return false;
    object.remove(QLatin1String("interpolation"));
    static const QJsonObject defaults {
        { QStringLiteral("adaptiveResolution"), true },
        { QStringLiteral("adaptiveResolutionMinimum"), 3600.0 },
        { QStringLiteral("capacity"), 100000 },
        { QStringLiteral("dashedLine"), false },
        { QStringLiteral("lineWidth"), 2.0 },
    };
    return object == defaults;
}

// Hashes the text of a JSON document except its whitespace outside strings, the members "raw"
// of the objects that hold "components" before it (parameters, whose keys are written in
// sorted order) and their untouched history components. Everything else goes in byte for
// byte, so only the process values, what the data log made and the layout can differ between
// two equal digests. False when the text is not a whole JSON document.
bool addWithoutProcessValues(Sha256 &hash, const QByteArray &data)
{
    Gathered kept(hash);
    struct Level
    {
        bool object;
        bool expectKey;
        bool parameter;
        bool components = false;
    };
    bool componentsNext = false;
    std::vector<Level> levels;
    const char *p = data.constData();
    const char *const end = p + data.size();
    const char *pending = p; // the first byte not hashed yet
    while (p < end) {
        p = findAny(p, end, StructureStops);
        if (!p)
            break;
        const char c = *p;
        if (isSpace(c)) {
            kept.add(pending, p);
            while (++p < end && isSpace(*p)) { }
            pending = p;
            continue;
        }
        if (c == '"') {
            const char *const start = p;
            p = skipString(p, end);
            if (!p)
                return false;
            if (levels.empty() || !levels.back().object || !levels.back().expectKey)
                continue;
            Level &level = levels.back();
            level.expectKey = false;
            const QByteArrayView key(start + 1, p - start - 2);
            if (key == "components") {
                level.parameter = true;
                componentsNext = true;
            } else if (key == "CID_History" && level.components) {
                const char *const value = valueAfterKey(p, end);
                if (!value)
                    return false;
                const char *const valueEnd = skipValue(value, end);
                if (!valueEnd)
                    return false;
                if (!isUntouchedHistory(value, valueEnd))
                    continue;
                // Left out with its comma: the one after it, or else the one before it.
                const char *next = valueEnd;
                while (next < end && isSpace(*next))
                    ++next;
                kept.add(pending, start);
                if (next < end && *next == ',') {
                    p = next + 1;
                    level.expectKey = true;
                } else {
                    kept.retract(',');
                    p = valueEnd;
                }
                pending = p;
            } else if (key == "raw" && level.parameter) {
                p = valueAfterKey(p, end);
                if (!p)
                    return false;
                p = skipValue(p, end);
                if (!p)
                    return false;
                kept.add(pending, start);
                pending = p;
            }
            continue;
        }
        switch (c) {
        case '{':
            levels.push_back({ true, true, false, componentsNext });
            componentsNext = false;
            break;
        case '[':
            levels.push_back({ false, false, false });
            componentsNext = false;
            break;
        case '}':
        case ']':
            if (levels.empty())
                return false;
            levels.pop_back();
            componentsNext = false;
            break;
        case ',':
            componentsNext = false;
            if (!levels.empty() && levels.back().object)
                levels.back().expectKey = true;
            break;
        default:
            break;
        }
        ++p;
    }
    // Only whitespace and scalars may follow the last bracket; a 0 inside stopped the search.
    if (!levels.empty() || std::strlen(data.constData()) != std::size_t(data.size()))
        return false;
    kept.add(pending, end);
    kept.flush();
    return true;
}

} // namespace

void Digests::insert(const QString &fileName, const QByteArray &digest)
{
    m_done.insert(fileName, digest);
}

void Digests::start(QThreadPool *pool, const QString &fileName, const QByteArray &data)
{
    // Bytes the array does not own (fromRawData) may be gone before the task runs: those are
    // copied, anything else is shared. (Qt 6.4 has no const data_ptr(); this one only looks.)
    const QByteArray owned = const_cast<QByteArray &>(data).data_ptr().isMutable()
            ? data
            : QByteArray(data.constData(), data.size());
    auto task = std::make_shared<std::packaged_task<QByteArray()>>(
            [fileName, owned] { return DigestStorage::digest(fileName, owned); });
    m_pending.emplace_back(fileName, task->get_future());
    pool->start([task] { (*task)(); });
}

const QHash<QString, QByteArray> &Digests::resolved()
{
    // In the order given, so that the last bytes of an entry given twice count.
    for (auto &[fileName, digest] : m_pending)
        m_done.insert(fileName, digest.get());
    m_pending.clear();
    return m_done;
}

DigestStorage::DigestStorage(ProjectStorage *target, QObject *parent)
    : ProjectStorage(parent)
    , m_target(target)
{
}

DigestStorage::DigestStorage(ProjectStorage *target, QThreadPool *pool, QObject *parent)
    : ProjectStorage(parent)
    , m_target(target)
    , m_pool(pool)
{
}

void DigestStorage::write(const QString &fileName, const QByteArray &data)
{
    // The entries kept from the load follow the handlers' only where no handler wrote.
    noteWritten(fileName);
    if (m_pool)
        m_digests.start(m_pool, fileName, data);
    else
        m_digests.insert(fileName, digest(fileName, data));
    if (m_target)
        m_target->write(fileName, data);
}

void DigestStorage::writeCompared(const QString &name, const QByteArray &data)
{
    if (m_pool)
        m_digests.start(m_pool, name, data);
    else
        m_digests.insert(name, digest(name, data));
}

QByteArray DigestStorage::read(const QString &fileName)
{
    return m_target ? m_target->read(fileName) : QByteArray();
}

QByteArray DigestStorage::digest(const QString &fileName, const QByteArray &data)
{
    if (holdsParameters(fileName)) {
        Sha256 hash;
        hash.addData("j");
        if (addWithoutProcessValues(hash, data))
            return hash.result();
    }
    if (fileName == QLatin1String("dashboard.json")) {
        Sha256 hash;
        hash.addData("d");
        if (addWithoutLiveWindows(hash, data))
            return hash.result();
    }
    // Any other entry, and one that is not JSON (kept as it was read), counts byte for byte.
    Sha256 hash;
    hash.addData("b");
    hash.addData(data);
    return hash.result();
}
