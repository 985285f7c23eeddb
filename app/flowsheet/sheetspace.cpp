#include "app/flowsheet/sheetspace.h"

SheetSpace::SheetSpace(QObject *parent)
    : QObject(parent)
{
}

SheetSpace::~SheetSpace() = default;
