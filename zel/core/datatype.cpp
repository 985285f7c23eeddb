/*
 * Passes the parent to the QObject base and does nothing more.
 */
#include "zel/core/datatype.h"

namespace zel {

DataType::DataType(QObject *parent)
    : QObject(parent)
{
}

} // namespace zel
