#pragma once

#include "app_core_export.h"

#include "zel/history/imagereference.h"

#include <QByteArray>

// One picture of the project: an image reference (named by its objectName, listed in the name
// registry's image-reference category, with the URL views load it from) plus the bytes of the
// image file exactly as read; nothing decoded is kept. Owned by the Project, whose images lock
// guards the bytes: the GUI thread changes them under the lock, image-loader threads read them
// through Project::imageData.
class APP_CORE_EXPORT ProjectImage : public zel::ImageReference
{
    Q_OBJECT

public:
    ProjectImage(QObject *parent, zel::NameRegistry *registry, zel::ImageRefProvider *provider);
    ~ProjectImage() override;

    // Callers hold the project's images lock (readers on the GUI thread may go without).
    const QByteArray &data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

private:
    QByteArray m_data;
};
