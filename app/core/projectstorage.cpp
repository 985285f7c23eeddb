/*
 * Sets up the QObject base; subclasses do the storing and reading.
 */
#include "app/core/projectstorage.h"

ProjectStorage::ProjectStorage(QObject *parent)
    : QObject(parent)
{
}
