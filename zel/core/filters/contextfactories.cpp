// The context factories of the core, defined with the filters: the classes they make reach up to
// this layer.
#include "zel/core/param/contextfactory.h"

#include "zel/core/filters/filter.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/parameter.h"

namespace zel {

void registerCoreContextFactories(Context *context)
{
    // Free parameters read from documents (the device tree, pages) are made by type name.
    registerContextFactory(context, &Parameter::staticMetaObject);
    registerContextFactory(context, &Filter::staticMetaObject);
    registerContextFactory(context, &PIDController::staticMetaObject);
}

} // namespace zel
