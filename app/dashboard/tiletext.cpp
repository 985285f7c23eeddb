/*
 * Stores a label's text and its look, and converts both to and from JSON. Text, colour and font
 * settings are recorded in the history before they change, mostly through one shared helper, while
 * the alignments are only stored and signalled. The destructor therefore treats the two groups
 * differently: it writes the alignment records by hand and resets the rest through the setters.
 * Loading ends with a step for older files that overrides the font just read.
 */
#include "app/dashboard/tiletext.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

namespace {

const zel::JsonTypeRegistration<TileText> s_tileTextType(QStringLiteral("TileText"));

// Labels of files before version 10 were drawn in this font, in bold.
constexpr int OwnFontVersion = 10;

// Compares, records and stores one field, and returns true only if the value changed, so that the
// caller knows whether to emit its signal. Name selects the property at compile time and must
// belong to the field passed in. Field and value must have the same type, as T is deduced from
// both.
template<zel::PropertyName Name, typename T>
bool recordedWrite(TileText *tile, T &field, const T &value)
{
    if (field == value)
        return false;
    // Must come before the assignment, because field is the old value of the record.
    tile->recordChange<TileText, Name>(field, value);
    field = value;
    return true;
}

} // namespace

TileText::TileText(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileText::~TileText()
{
    completeOnce();
    // The alignments are no edits and stay as they are; their values are recorded here, so
    // that undo of the deletion gives them back.
    if (m_horizontalAlignment != AlignLeft)
        recordChange(propertyIndex<TileText, "horizontalAlignment">(),
                     int(m_horizontalAlignment), int(AlignLeft));
    if (m_verticalAlignment != AlignTop)
        recordChange(propertyIndex<TileText, "verticalAlignment">(), int(m_verticalAlignment),
                     int(AlignTop));
    // These values repeat the member initialisers, so a setting still at its default adds no
    // record. A default changed in the class has to be changed here too.
    setText(QStringLiteral("Label"));
    setColor(QStringLiteral("Regular Text"));
    setFontFamily(QString());
    setRelativeTextSize(false);
    setTextSize(14);
    setBold(false);
}

void TileText::setText(const QString &text)
{
    if (recordedWrite<"text">(this, m_text, text))
        emit textChanged();
}

void TileText::setColor(const QString &color)
{
    if (recordedWrite<"color">(this, m_color, color))
        emit colorChanged();
}

void TileText::setFontFamily(const QString &fontFamily)
{
    if (recordedWrite<"fontFamily">(this, m_fontFamily, fontFamily))
        emit fontFamilyChanged();
}

void TileText::setRelativeTextSize(bool relativeTextSize)
{
    if (recordedWrite<"relativeTextSize">(this, m_relativeTextSize, relativeTextSize))
        emit relativeTextSizeChanged();
}

// Does its own steps instead of using the helper because the stored value can differ from the
// requested one. At size 14, a request for 5 records 14 to 8 and stores 8.
void TileText::setTextSize(int textSize)
{
    if (m_textSize == textSize)
        return;
    const int size = std::max(textSize, MinimumTextSize);
    recordChange<TileText, "textSize">(m_textSize, size);
    m_textSize = size;
    emit textSizeChanged();
}

void TileText::setBold(bool bold)
{
    if (recordedWrite<"bold">(this, m_bold, bold))
        emit boldChanged();
}

// Signals without a record, so a changed alignment is no undo step of its own.
void TileText::setHorizontalAlignment(HAlignment alignment)
{
    if (m_horizontalAlignment == alignment)
        return;
    m_horizontalAlignment = alignment;
    emit horizontalAlignmentChanged();
}

void TileText::setVerticalAlignment(VAlignment alignment)
{
    if (m_verticalAlignment == alignment)
        return;
    m_verticalAlignment = alignment;
    emit verticalAlignmentChanged();
}

QJsonValue TileText::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("text"), m_text);
    json.insert(QStringLiteral("textSize"), m_textSize);
    json.insert(QStringLiteral("relativeTextSize"), m_relativeTextSize);
    json.insert(QStringLiteral("color"), m_color);
    // The enum is written as its number, for instance 4 for AlignHCenter, so the enum values are
    // part of the file format.
    json.insert(QStringLiteral("horizontalAlignment"), int(m_horizontalAlignment));
    json.insert(QStringLiteral("verticalAlignment"), int(m_verticalAlignment));
    json.insert(QStringLiteral("fontFamily"), m_fontFamily);
    json.insert(QStringLiteral("bold"), m_bold);
    return json;
}

void TileText::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    const QString color = object.value(QLatin1String("color")).toString();
    // Unlike the other entries, a missing or empty colour does not keep the present one but
    // becomes black.
    setColor(color.isEmpty() ? QStringLiteral("#000000") : color);
    setText(object.value(QLatin1String("text")).toString(m_text));
    setRelativeTextSize(object.value(QLatin1String("relativeTextSize")).toBool(m_relativeTextSize));
    // Passes through the setter, so a size under the minimum does not survive loading.
    setTextSize(wholeNumber(object.value(QLatin1String("textSize")), m_textSize));
    setHorizontalAlignment(HAlignment(
            wholeNumber(object.value(QLatin1String("horizontalAlignment")),
                        int(m_horizontalAlignment))));
    setVerticalAlignment(VAlignment(wholeNumber(
            object.value(QLatin1String("verticalAlignment")), int(m_verticalAlignment))));
    setFontFamily(object.value(QLatin1String("fontFamily")).toString(m_fontFamily));
    setBold(object.value(QLatin1String("bold")).toBool(m_bold));
    // Has to follow the reads above, or they would replace the font again. A file of version 9
    // gets this family in bold whatever it stores; one of version 10 keeps its own. Without a
    // context the version is unknown and the values read stay.
    if (context && context->jsonVersion() < OwnFontVersion) {
        setFontFamily(QStringLiteral("Bahnschrift SemiBold"));
        setBold(true);
    }
}
