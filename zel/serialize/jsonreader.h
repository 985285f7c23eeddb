#pragma once

#include "zel_serialize_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QVarLengthArray>

#include <vector>

namespace zel {

class JsonContext;
class StraightJsonText;

// Reading JSON text without building a QJsonDocument first. The text is checked once as a
// whole (isStraightJsonText); after that, views point into it and convert a value only when
// it is asked for. Every conversion gives exactly the QJsonValue that QJsonDocument::fromJson
// of the same text would hold at that place, so that a class's reader sees what its fromJson
// sees. Views do not own the text: it must outlive them.

// One value in checked text; undefined when default-constructed (a missing member).
class ZEL_SERIALIZE_EXPORT JsonValueView
{
public:
    JsonValueView() = default;
    JsonValueView(const char *begin, const char *end, const StraightJsonText *text = nullptr,
                  bool root = false, qint32 container = -1)
        : m_begin(begin)
        , m_end(end)
        , m_text(text)
        , m_root(root)
        , m_container(container)
    {
    }

    bool isUndefined() const { return m_begin == nullptr; }
    bool isNull() const { return m_begin && *m_begin == 'n'; }
    bool isObject() const { return m_begin && *m_begin == '{'; }
    bool isArray() const { return m_begin && *m_begin == '['; }
    bool isString() const { return m_begin && *m_begin == '"'; }

    // The value as Qt's parser gives it (undefined for a missing member).
    QJsonValue toJsonValue() const;
    // QJsonValue::toString without building the value for anything else.
    QString toString() const;
    // QJsonValue::toBool: the value when it is true or false, else defaultValue.
    bool toBool(bool defaultValue = false) const
    {
        if (m_begin && *m_begin == 't')
            return true;
        if (m_begin && *m_begin == 'f')
            return false;
        return defaultValue;
    }

    const char *begin() const { return m_begin; }
    const char *end() const { return m_end; }
    const StraightJsonText *text() const { return m_text; }
    // The object's or array's place among the text's containers, when known; else -1.
    qint32 container() const { return m_container; }

private:
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    // Where the text's containers end, when known: views of the members skip nested
    // containers without scanning them.
    const StraightJsonText *m_text = nullptr;
    // The top of a document: Qt gives an empty top container another form than a nested one
    // (it shows in messages).
    bool m_root = false;
    qint32 m_container = -1;
};

// The members of a JSON object in checked text, in the text's order; a look-up finds the last
// of a repeated key, the one QJsonObject keeps.
class ZEL_SERIALIZE_EXPORT JsonObjectView
{
public:
    // `object` must be an object.
    explicit JsonObjectView(const JsonValueView &object);

    qsizetype size() const { return m_members.size(); }
    QString keyAt(qsizetype index) const;
    JsonValueView valueAt(qsizetype index) const { return m_members[index].value; }
    // Whether the member at `index` is the one QJsonObject keeps for its key.
    bool isLastOfKey(qsizetype index) const;
    JsonValueView member(QLatin1StringView key) const;
    QJsonValue value(QLatin1StringView key) const { return member(key).toJsonValue(); }
    bool contains(QLatin1StringView key) const { return !member(key).isUndefined(); }

private:
    struct Member
    {
        const char *key; // inside the quotes
        const char *keyEnd;
        bool plainKey; // ASCII without escapes: the bytes are the key
        JsonValueView value;
    };
    bool keyEquals(const Member &member, QLatin1StringView key) const;
    bool sameKey(const Member &a, const Member &b) const;

    QVarLengthArray<Member, 16> m_members;
};

// The elements of a JSON array in checked text.
class ZEL_SERIALIZE_EXPORT JsonArrayView
{
public:
    // `array` must be an array.
    explicit JsonArrayView(const JsonValueView &array);

    qsizetype size() const { return qsizetype(m_elements.size()); }
    const JsonValueView &at(qsizetype index) const { return m_elements[std::size_t(index)]; }
    auto begin() const { return m_elements.begin(); }
    auto end() const { return m_elements.end(); }

private:
    std::vector<JsonValueView> m_elements;
};

// Text checked once (isStraightJsonText) together with where each of its objects and arrays
// ends. Keeps a reference to the text's bytes. One thread at a time: a look-up remembers where
// it ended.
class ZEL_SERIALIZE_EXPORT StraightJsonText
{
public:
    explicit StraightJsonText(const QByteArray &text);

    bool isValid() const { return m_valid; }
    // The top-level value; only when valid.
    JsonValueView root() const;
    // The end of the object or array that begins at `begin`.
    const char *containerEnd(const char *begin) const;

    // A member of an object (or an element of an array, without a key) as the check found
    // it: offsets into the text.
    struct Span
    {
        quint32 keyBegin; // inside the quotes
        quint32 keyEnd;
        quint32 valueBegin;
        quint32 valueEnd;
        qint32 container; // the value's place among the containers, or -1
        bool plainKey; // ASCII without escapes
    };
    // The members or elements of the container at `index`, in the text's order; none when the
    // check did not keep them (then a view finds them in the text).
    bool spans(qint32 index, const Span *&first, qsizetype &count) const;
    const char *data() const { return m_text.constData(); }

private:
    QByteArray m_text;
    // (begin, end) offsets of every container, in the order they open.
    std::vector<std::pair<qsizetype, qsizetype>> m_containers;
    // Where each container's spans are in m_spans (first, count), by container.
    std::vector<std::pair<quint32, quint32>> m_spanRanges;
    std::vector<Span> m_spans;
    // Past the container found last: a reader asks for them mostly in the order they open.
    mutable std::size_t m_next = 0;
    bool m_valid = false;
};

// Whether `text` is one JSON object or array that can be read straight: text that Qt's parser
// reads to values a view gives alike, and that JSON.parse reads alike too. Deliberately narrow:
// strict JSON grammar, no byte order mark, no raw control character in a string, valid UTF-8
// without noncharacters, no escaped surrogate or NUL, integers of at most 15 digits, finite
// numbers of normal range, at most 512 levels. Everything else goes the way of a
// QJsonDocument, which then says what is wrong with it as it always did.
ZEL_SERIALIZE_EXPORT bool isStraightJsonText(const QByteArray &text);
// The top-level value of text that passed isStraightJsonText.
ZEL_SERIALIZE_EXPORT JsonValueView straightJsonRoot(const QByteArray &text);

// A class's own reader: fills `object` (of exactly the registered class) from its JSON object
// as its fromJson would from the same data. "@id" and "@type" are the caller's.
using JsonStreamReader
    = void (*)(QObject *object, const JsonObjectView &data, JsonContext *context);

// Registers the reader for objects of exactly that class (not its subclasses, whose fromJson
// may read more). Meant for namespace-scope statics; returns true.
ZEL_SERIALIZE_EXPORT bool registerJsonStreamReader(const QMetaObject *metaObject,
                                                   JsonStreamReader reader);
ZEL_SERIALIZE_EXPORT JsonStreamReader jsonStreamReader(const QMetaObject *metaObject);

} // namespace zel
