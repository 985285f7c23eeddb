/*
 * Runs a Qt Quick Test program whose QML can switch the whole application between a dark and the
 * default palette through palettes.setDark(). The setup does LabelSetup's engine work first, then
 * publishes the switch, which the engine owns.
 */
#include "../labelboxsupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtQuickTest>

// Sets the application palette as a desktop's colour-scheme change does.
class Palettes : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void setDark(bool dark)
    {
        // A default-constructed palette sets no roles of its own, so setDark(false) passes it on
        // untouched and drops the dark colours of an earlier call.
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

class ScreenshotSetup : public LabelSetup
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

QUICK_TEST_MAIN_WITH_SETUP(tst_sheetviewscreenshots, ScreenshotSetup)

#include "tst_sheetviewscreenshots.moc"
