#pragma once

#include "zel_serialize_export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <charconv>
#include <vector>

QT_BEGIN_NAMESPACE
class QJsonArray;
class QJsonObject;
class QMetaObject;
class QObject;
QT_END_NAMESPACE

namespace zel {

class JsonContext;

// Writes JSON text straight into one buffer, with the bytes QJsonDocument::toJson gives for the
// same values: its escapes, its numbers, its layout (compact, or indented by `indent` spaces per
// level, Qt's own being 4), and the members of each object in QJsonObject's order whatever order
// they are written in: keys in UTF-16 order, a repeated key keeping its last value, an undefined
// value removing the key. Members written in that order already cost nothing extra; otherwise
// the text of one object is reordered when it closes. So a class can write its JSON as its
// toJson builds it, without building the tree first.
//
// A value is written where a value is due: at the top (one value), in an array, or after key().
// Containers nest with begin…/end…; unbalanced calls are a programming error (asserted).
class ZEL_SERIALIZE_EXPORT JsonWriter
{
public:
    // 0 writes the compact form.
    explicit JsonWriter(int indent = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next member of the open object.
    void key(const QString &key);
    void key(QLatin1StringView key) { this->key(QString(key)); }

    void nullValue();
    // Removes the member whose key was just written (in an array: null, as QJsonArray keeps it).
    void undefinedValue();
    void boolValue(bool value);
    void doubleValue(double value);
    // An integer as QJsonValue holds one: exactly, whatever its size.
    void integerValue(qint64 value);
    void intValue(int value) { integerValue(value); }
    void stringValue(QStringView value);
    void stringValue(QLatin1StringView value);
    void value(const QJsonValue &value);
    void value(const QJsonObject &object);
    void value(const QJsonArray &array);

    template<typename T>
    void member(const QString &name, const T &v)
    {
        key(name);
        write(v);
    }

    // The next value, when it is an object, gets "@type" with this string in its sorted place;
    // a "@type" the object writes itself is left out. Any other kind of value drops it.
    void setNextObjectType(const QJsonValue &type);
    // As above; an empty string gives no type.
    void setNextObjectType(const QString &type);
    // The member whose key was just written is left out when its value comes out null.
    void dropMemberIfNull();

    // The text so far; once the top value is complete, the bytes QJsonDocument::toJson writes
    // for it (with the final line break of the indented form; a lone scalar as it stands).
    const QByteArray &text() const { return m_out; }
    QByteArray takeText();
    int indent() const { return m_indent; }
    bool isComplete() const { return m_levels.empty() && m_topWritten; }

    // QJsonDocument's form of one string, quotes included, appended to `out`.
    static void appendString(QByteArray &out, QStringView text);
    static void appendLatin1String(QByteArray &out, QLatin1StringView text);
    // QJsonDocument's form of a number held as double.
    static void appendDouble(QByteArray &out, double value);
    // The same form written to `to`, which has room for MaxDoubleLength bytes; returns the
    // length. For callers that gather a short text on the stack before appending it once.
    static constexpr int MaxDoubleLength = 32;
    // Whole doubles up to 2^53 are written as integers; beyond, where not every integer is a
    // double, in the shortest form that reads back as the same double.
    static constexpr double MaxExactInteger = 9007199254740992.0;
    static int formatDouble(char *to, double value)
    {
        // Whole numbers (counts, set points, whole seconds) are laid out where they are asked
        // for, without a call.
        if (value >= -MaxExactInteger && value <= MaxExactInteger) {
            const auto whole = qint64(value);
            if (double(whole) == value)
                return int(std::to_chars(to, to + MaxDoubleLength, whole).ptr - to);
        }
        return formatOtherDouble(to, value);
    }

private:
    // formatDouble of a number that is not whole, past 2^53 in size, or not finite.
    static int formatOtherDouble(char *to, double value);

    struct Level
    {
        bool object = false;
        bool sorted = true;
        bool typePending = false; // "@type" given and not written yet
        bool typeGiven = false;   // the object's own "@type" is left out
        int count = 0;            // members or elements with text
        qsizetype contentStart = 0;
        qsizetype memberBase = 0;
        QString type;
    };
    struct Member
    {
        QString key;
        qsizetype separatorStart = 0;
        qsizetype start = 0;
        qsizetype end = 0;
        bool ascending = true;
        bool removed = false; // an undefined value: removes an earlier member of its key
        bool discard = false;    // an own "@type" where one was given
        bool dropIfNull = false;
    };

    void write(const QJsonValue &v) { value(v); }
    void write(const QString &v) { stringValue(v); }
    void write(QLatin1StringView v) { stringValue(v); }
    void write(bool v) { boolValue(v); }
    void write(int v) { integerValue(v); }
    void write(qint64 v) { integerValue(v); }
    void write(double v) { doubleValue(v); }

    void beginValue(bool isObject);
    void endValue(bool isNull);
    void writeMemberKey(const QString &key);
    void writeType(Level &level);
    void separator(int depth, bool first);
    void appendIndent(int levels);
    void reorder(Level &level, int depth);

    QByteArray m_out;
    std::vector<Level> m_levels;
    std::vector<Member> m_members;
    QByteArray m_spaces;
    QString m_nextType;
    int m_indent = 0;
    bool m_keyPending = false;
    bool m_topWritten = false;
};

// A class's own writer: writes exactly one value for `object` (of exactly the registered class)
// as its toJson would give it, "@type" aside, which the caller supplies.
using JsonStreamWriter = void (*)(QObject *object, JsonWriter &writer, JsonContext *context);

// Registers the writer for objects of exactly that class (not its subclasses, whose toJson may
// add to it). Meant for namespace-scope statics; returns true.
ZEL_SERIALIZE_EXPORT bool registerJsonStreamWriter(const QMetaObject *metaObject,
                                                   JsonStreamWriter writer);
ZEL_SERIALIZE_EXPORT JsonStreamWriter jsonStreamWriter(const QMetaObject *metaObject);

// JsonContext::toJson(object) written into `writer`: through the class's registered writer,
// with its "@type", or else converted from its toJson.
ZEL_SERIALIZE_EXPORT void writeObjectJson(JsonWriter &writer, JsonContext *context,
                                          QObject *object);
// The list as an array of the objects' JSON.
ZEL_SERIALIZE_EXPORT void writeObjectListJson(JsonWriter &writer, JsonContext *context,
                                              const QList<QObject *> &objects);
// The compact text of JsonContext::toJson(object).
ZEL_SERIALIZE_EXPORT QByteArray compactObjectJson(JsonContext *context, QObject *object);

} // namespace zel
