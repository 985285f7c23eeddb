#include "zel/core/paramcomponent.h"

namespace zel {

ParamComponent::~ParamComponent() = default;

} // namespace zel
