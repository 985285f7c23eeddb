#pragma once

#include "app_flowsheet_export.h"

#include "symboltexture.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QQmlEngine;
class QQuickWindow;

// The symbol textures of one window by layer key, held weakly: a texture lives as long as some
// symbol node uses it, and one with the same key is loaded again after that. One cache per
// window, made by its first lookup and deleted with the window. Lookups run during the scene
// graph's synchronisation (render thread); a lock guards the registry of windows and each map,
// since a threaded render loop may synchronise two windows at once.
class APP_FLOWSHEET_EXPORT TextureCache : public QObject
{
    Q_OBJECT

public:
    ~TextureCache() override;

    // The window's shared texture for `layers`, loaded now when none is alive. Provider URLs
    // are served by `engine`, or by the window's own engine when it is null.
    static std::shared_ptr<SymbolTexture> texture(QQuickWindow *window, const QString &assetPath,
                                                  const QVariantList &layers,
                                                  QQmlEngine *engine = nullptr);
    static TextureCache *forWindow(QQuickWindow *window);
    // Windows that have a cache now.
    static int windowCount();

    std::shared_ptr<SymbolTexture> find(const QString &key) const;
    void insert(const QString &key, std::shared_ptr<SymbolTexture> texture);
    // Textures some symbol node still uses.
    int liveCount() const;

    // "a.png", "image://p/x", "[a,b]", "[[a,b],c]"; empty for anything else.
    static QString layerKey(const QVariant &value);

private:
    TextureCache();
    static void forgetWindow(QQuickWindow *window);

    mutable QMutex m_mutex;
    QHash<QString, std::weak_ptr<SymbolTexture>> m_textures;
};
