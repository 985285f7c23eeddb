/*
 * Holds just the constructor, since the enum needs no state.
 */
#include "zel/core/param/datatype.h"

namespace zel {

DataType::DataType(QObject *parent)
    : QObject(parent)
{
}

} // namespace zel
