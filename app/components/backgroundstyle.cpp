/*
 * Stores one colour per instance and emits one signal that serves both `color` and `valid`, only
 * on a real change.
 */
#include "backgroundstyle.h"

BackgroundStyle::BackgroundStyle(QObject *parent)
    : QObject(parent)
{
}

BackgroundStyle *BackgroundStyle::qmlAttachedProperties(QObject *object)
{
    return new BackgroundStyle(object);
}

void BackgroundStyle::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
}
