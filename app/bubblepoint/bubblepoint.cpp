#include "app/bubblepoint/bubblepoint.h"

Bubblepoint::Bubblepoint(QObject *parent)
    : QObject(parent)
{
}

Bubblepoint::~Bubblepoint() = default;
