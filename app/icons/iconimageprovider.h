#pragma once

#include "app_icons_export.h"

#include <QQuickImageProvider>

// The image provider "icons": "image://icons/shield" is the small shield that marks actions
// needing administrator rights (outside Windows the icon font's filled shield glyph in the
// palette's window text colour, 16 by 16); any other id is drawn as text in the family
// "Material Icons" at the requested size. Keeps no state: each request paints its own canvas,
// so it may run on the engine's image thread. Installed by the main program, owned by the
// engine.
class APP_ICONS_EXPORT IconImageProvider : public QQuickImageProvider
{
public:
    IconImageProvider();
    ~IconImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
