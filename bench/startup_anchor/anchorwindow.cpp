#include "bench/startup_anchor/anchorwindow.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QQuickStyle>
#include <QQuickWindow>

// Exported by Qt GUI without a public declaration, as the program uses it.
QPalette qt_fusionPalette();

namespace startupanchor {

void configureStyle()
{
    QGuiApplication::setPalette(qt_fusionPalette());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void configureText()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

} // namespace startupanchor
