#pragma once

#include "labelboxsupport.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>

// Sets the application palette as a desktop's colour-scheme change does.
class Palettes : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void setDark(bool dark)
    {
        QPalette palette;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
            palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
            palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::ButtonText, Qt::white);
        }
        QGuiApplication::setPalette(palette);
    }
};

// The label-box set-up with `palettes`, for the sheet view tests that flip light and dark.
class PaletteSetup : public LabelSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        LabelSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("palettes"),
                                                  new Palettes(engine));
    }
};
