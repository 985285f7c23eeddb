/*
 * Keeps a list of the living image references and turns each reference into a picture in a report.
 * Construction and destruction keep the list in step, and imageFor searches it by URL. A report
 * object takes the URL, the provider and the picture when it is made, so a later change of the
 * reference does not reach it. Rendering hands out only a placeholder with an action; the picture
 * enters the text document when that action runs.
 */
#include "zel/history/imagereference.h"

#include "zel/history/reportnames.h"
#include "zel/serialize/nameregistry.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace zel {

namespace {

    // A percentage option; absent, 0 or not a number (a flag included) mean 100.
    double share(const QVariantMap &options, const QString &key)
    {
        const QVariant value = options.value(key);
        // A flag is sorted out first because true would convert to 1 and shrink the picture to one
        // per cent.
        const double number = value.typeId() == QMetaType::Bool ? 0.0 : value.toDouble();
        return number == 0 ? 100.0 : number;
    }

    // Every image reference alive, for reports to find the project's pictures by URL.
    QList<ImageReference *> &liveReferences()
    {
        // Built on first use, so a reference made during static initialization finds a ready list.
        static QList<ImageReference *> references;
        return references;
    }

} // namespace

ImageReference::ImageReference(QObject *parent, NameRegistry *registry, ImageRefProvider *provider)
    : QObject(parent)
    , m_provider(provider)
{
    // Without a registry the reference has no entry by name, but imageFor still finds it.
    if (registry)
        registry->category<ImageReference>()->trackObject(this);
    liveReferences().append(this);
}

ImageReference::~ImageReference()
{
    liveReferences().removeOne(this);
}

QImage ImageReference::imageFor(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    const QUrl bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    for (ImageReference *reference : std::as_const(liveReferences())) {
        const QUrl own = reference->imageUrl();
        if (!reference->provider() || own.isEmpty())
            continue;
        // The first match in order of creation wins. The provider is asked for the reference's own
        // URL: a search for "pic?v=1" that meets a reference to "pic?v=2" yields the picture of
        // v=2.
        if (own == url || own.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == bare) {
            QSize naturalSize;
            return reference->provider()->requestImage(own, &naturalSize, QSize());
        }
    }
    return {};
}

void ImageReference::setImageUrl(const QUrl &url)
{
    if (m_imageUrl == url)
        return;
    m_imageUrl = url;
    emit imageUrlChanged();
}

std::shared_ptr<ReportObject> ImageReference::createReportObject(const QVariantMap &options,
                                                                  QJSEngine &)
{
    return std::make_shared<ImageRefReportObject>(this, options);
}

ImageRefReportObject::ImageRefReportObject(const ImageReference *reference,
                                           const QVariantMap &options)
    : m_imageUrl(reference->imageUrl())
    , m_provider(reference->provider())
    , m_options(options)
{
    QSize naturalSize;
    if (m_provider)
        m_image = m_provider->requestImage(m_imageUrl, &naturalSize, QSize());
}

ImageRefReportObject::~ImageRefReportObject() = default;

ReportFragment ImageRefReportObject::render()
{
    const QString name = reportUniqueName();
    ReportFragment fragment;
    fragment.html = QStringLiteral("${%1}").arg(name);
    // The action shares ownership, so the object lives until the placeholder has been replaced,
    // even if the contents drop it earlier.
    auto self = std::static_pointer_cast<ImageRefReportObject>(shared_from_this());
    fragment.actions.insert(
        name, [self](const QString &, QTextCursor &cursor) { self->insertImage(cursor); });
    return fragment;
}

void ImageRefReportObject::insertImage(QTextCursor &cursor) const
{
    // A missing picture has no proportions to keep; the placeholder is left empty.
    if (m_image.isNull())
        return;
    QTextDocument *document = cursor.document();
    const double margin = document->documentMargin();
    const double pageWidth = document->pageSize().width();

    const double widthShare = share(m_options, QStringLiteral("width"));
    const double aspectShare = share(m_options, QStringLiteral("aspect_ratio"));

    const double width = (pageWidth - 2 * margin) * widthShare / 100;
    // With a page 800 wide, margins of 50 and a width share of 50, the width is 350. A 400 by 200
    // picture then gets a height of 175, or 87.5 with an aspect share of 50.
    const double height = m_image.height() * (aspectShare / 100) / m_image.width() * width;

    const QString name = m_imageUrl.toString();
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(width);
    format.setHeight(height);
    // The resource carries the same name as the format, which is how the layout finds the pixels
    // without loading the URL.
    document->addResource(QTextDocument::ImageResource, QUrl(name), m_image);
    cursor.insertImage(format);
}

} // namespace zel
