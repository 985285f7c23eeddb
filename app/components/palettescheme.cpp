#include "palettescheme.h"

#include <QEvent>
#include <QGuiApplication>

PaletteScheme::PaletteScheme(QObject *parent)
    : QObject(parent)
{
    // The application object receives ApplicationPaletteChange itself, for every change of
    // the application palette, whatever changed it.
    qGuiApp->installEventFilter(this);
    m_dark = isDark(QGuiApplication::palette());
}

bool PaletteScheme::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool PaletteScheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void PaletteScheme::update()
{
    const bool dark = isDark(QGuiApplication::palette());
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}
