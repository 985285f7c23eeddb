/*
 * Registers ProjectImage with the JSON type mapper under that name during static initialization;
 * construction only passes its arguments to the image reference base.
 */
#include "app/core/project/projectimage.h"

#include "zel/serialize/jsontypemapper.h"

namespace {

const zel::JsonTypeRegistration<ProjectImage> s_type(QStringLiteral("ProjectImage"));

} // namespace

ProjectImage::ProjectImage(QObject *parent, zel::NameRegistry *registry,
                           zel::ImageRefProvider *provider)
    : zel::ImageReference(parent, registry, provider)
{
}

ProjectImage::~ProjectImage() = default;
