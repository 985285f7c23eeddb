/*
 * Keeps a picture reference and a stretch flag as a dashboard tile. The setters record the old and
 * new value before they assign and notify, and loading and destruction go through them too, so
 * those changes take the same path.
 */
#include "app/dashboard/tileimage.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

namespace {

const zel::JsonTypeRegistration<TileImage> s_tileImageType(QStringLiteral("TileImage"));

} // namespace

TileImage::TileImage(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileImage::~TileImage()
{
    completeOnce();
    // Going back to the defaults through the setters records the old values, so that undoing the
    // deletion can restore them; a value already at its default records nothing.
    setSource(QStringLiteral("..."));
    setStretch(false);
}

void TileImage::setSource(const QString &source)
{
    if (m_source == source)
        return;
    recordChange<TileImage, "source">(m_source, source);
    m_source = source;
    emit sourceChanged();
}

void TileImage::setStretch(bool stretch)
{
    if (m_stretch == stretch)
        return;
    recordChange<TileImage, "stretch">(m_stretch, stretch);
    m_stretch = stretch;
    emit stretchChanged();
}

QJsonValue TileImage::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("source"), m_source);
    json.insert(QStringLiteral("stretch"), m_stretch);
    return json;
}

void TileImage::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    // A missing or non-boolean "stretch" keeps the current value.
    setStretch(object.value(QLatin1String("stretch")).toBool(m_stretch));
    // No fallback: a tile written without a picture has none, not the placeholder name.
    setSource(object.value(QLatin1String("source")).toString());
}
