/*
 * Hands out symbol textures so that nodes in one window with the same layer list share one. A
 * lookup goes from the window to its cache in a process-wide registry, then from the layer key to
 * a weak pointer; a texture that is gone or was not made yet is loaded and stored under that key.
 * The returned shared pointer is what keeps the texture alive, so the caller must hold on to it.
 */
#include "texturecache.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QQuickWindow *, TextureCache *> caches;
};

Registry &registry()
{
    // Built on first use, which C++ guarantees happens once even when threads race.
    static Registry r;
    return r;
}

} // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() = default;

TextureCache *TextureCache::forWindow(QQuickWindow *window)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // A reference into the map, so assigning to it below stores the new cache; it must not be used
    // after the lock is released.
    TextureCache *&cache = r.caches[window];
    if (!cache) {
        cache = new TextureCache;
        if (window) {
            // Deleted on the window's thread when the window goes; lookups (made on the render
            // thread) only read the map under its lock.
            cache->moveToThread(window->thread());
            QObject::connect(window, &QObject::destroyed, [window] { forgetWindow(window); });
        }
    }
    return cache;
}

// Uses the pointer as a map key without dereferencing it, since the window is already being
// destroyed. take() yields null for an unknown window, and deleting null does nothing.
void TextureCache::forgetWindow(QQuickWindow *window)
{
    Registry &r = registry();
    TextureCache *cache = nullptr;
    {
        QMutexLocker lock(&r.mutex);
        cache = r.caches.take(window);
    }
    delete cache;
}

int TextureCache::windowCount()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return int(r.caches.size());
}

std::shared_ptr<SymbolTexture> TextureCache::find(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_textures.constFind(key);
    return it == m_textures.cend() ? nullptr : it->lock();
}

void TextureCache::insert(const QString &key, std::shared_ptr<SymbolTexture> texture)
{
    QMutexLocker lock(&m_mutex);
    m_textures.insert(key, texture);
}

int TextureCache::liveCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const std::weak_ptr<SymbolTexture> &texture : m_textures)
        count += texture.expired() ? 0 : 1;
    return count;
}

std::shared_ptr<SymbolTexture> TextureCache::texture(QQuickWindow *window,
                                                     const QString &assetPath,
                                                     const QVariantList &layers,
                                                     QQmlEngine *engine)
{
    TextureCache *cache = forWindow(window);
    const QString key = layerKey(layers);
    if (std::shared_ptr<SymbolTexture> live = cache->find(key))
        return live;
    if (!engine && window)
        engine = qmlEngine(window);
    auto made = std::make_shared<SymbolTexture>(engine, assetPath, layers);
    made->setFiltering(QSGTexture::Linear);
    made->setMipmapFiltering(QSGTexture::Linear);
    cache->insert(key, made);
    return made;
}

QString TextureCache::layerKey(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QVariantList: {
        QString key = QStringLiteral("[");
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                key += u',';
            key += layerKey(list[i]);
        }
        key += u']';
        return key;
    }
    default:
        // Leaves an empty part inside a list, so one with an unsupported middle entry becomes
        // [a,,b] and differs from [a,b].
        return QString();
    }
}
