/*
 * Gives the interface's virtual destructor its one definition, inside the library.
 */
#include "zel/core/param/paramcomponent.h"

namespace zel {

ParamComponent::~ParamComponent() = default;

} // namespace zel
