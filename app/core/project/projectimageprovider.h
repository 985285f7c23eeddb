#pragma once

#include "app_core_export.h"

#include <QQuickImageProvider>

class Project;

// The QML image provider "images": serves "image://images/<name>?<n>" from the project's
// stored picture bytes, decoded on request, at the requested size where the picture is larger
// in both directions (covering it, aspect ratio kept). Runs on the engine's image-loader
// threads; takes the project's images lock only to copy the bytes. Owned by the QML engine it
// is installed in; the project must outlive it.
class APP_CORE_EXPORT ProjectImageProvider : public QQuickImageProvider
{
public:
    explicit ProjectImageProvider(Project *project);
    ~ProjectImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    Project *const m_project;
};
