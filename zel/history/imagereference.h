#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QTextCursor;
QT_END_NAMESPACE

namespace zel {

class NameRegistry;

// Where image references get their pictures (the project's stored images). Owns nothing.
class ZEL_HISTORY_EXPORT ImageRefProvider
{
public:
    // The image the URL names, scaled to `requestedSize` when that is valid; its natural size
    // goes to `naturalSize`. A null image when the URL names none.
    virtual QImage requestImage(const QUrl &url, QSize *naturalSize, const QSize &requestedSize)
        = 0;

protected:
    ~ImageRefProvider() = default;
};

// An image named by URL, listed by its object name in the ImageReference category of the name
// registry, that can be put into a report. Its provider is not owned and must outlive the
// report objects made from it. GUI thread only.
class ZEL_HISTORY_EXPORT ImageReference : public QObject, public Reportable
{
    Q_OBJECT
    Q_INTERFACES(zel::Reportable)
    // Described to QML without a name of its own: the type of properties elsewhere.
    QML_ANONYMOUS
    Q_PROPERTY(QUrl imageUrl READ imageUrl WRITE setImageUrl NOTIFY imageUrlChanged)

public:
    ImageReference(QObject *parent, NameRegistry *registry, ImageRefProvider *provider);
    ~ImageReference() override;

    QUrl imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QUrl &url);
    ImageRefProvider *provider() const { return m_provider; }

    // The picture of the live image reference that `url` names: its `imageUrl`, with or without
    // the query. A null image when no reference does.
    static QImage imageFor(const QUrl &url);

    std::shared_ptr<ReportObject> createReportObject(const QVariantMap &options,
                                                     QJSEngine &engine) override;

signals:
    void imageUrlChanged();

private:
    QUrl m_imageUrl;
    ImageRefProvider *const m_provider;
};

// The picture of an image reference as a report item: fetched from the provider when the object
// is made, rendered as a placeholder "${_n}" whose action inserts the picture at a share of the
// text width ("width", per cent, default 100) and of its natural proportions ("aspect_ratio",
// per cent, default 100). A null picture inserts nothing. Held by shared pointer only.
class ZEL_HISTORY_EXPORT ImageRefReportObject : public ReportObject
{
public:
    ImageRefReportObject(const ImageReference *reference, const QVariantMap &options);
    ~ImageRefReportObject() override;

    ReportFragment render() override;
    void insertImage(QTextCursor &cursor) const;

    QImage image() const { return m_image; }

private:
    const QUrl m_imageUrl;
    ImageRefProvider *const m_provider;
    QImage m_image;
    const QVariantMap m_options;
};

} // namespace zel
