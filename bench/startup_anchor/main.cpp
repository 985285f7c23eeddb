// The anchor window as a program of its own, started the way the program is: one application,
// one engine, the window's document loaded before the event loop runs.

#include "bench/startup_anchor/anchorwindow.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    startupanchor::configureStyle();
    startupanchor::configureText();
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(startupanchor::kWindowUrl)));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
