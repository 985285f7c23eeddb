/*
 * Runs a Qt Quick Test program whose QML can call pixels.distance(a, b) and get the integer that
 * ptest::distance computes in C++.
 */
#include "../labelboxsupport.h"
#include "../../app/pixelsupport.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The shared pixel checks, for the probes the QML test takes of its screenshot.
class PixelChecks : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int distance(const QColor &a, const QColor &b) const
    {
        // rgb() drops the alpha, so colours that differ only in opacity reach the comparison as
        // equal values.
        return ptest::distance(a.rgb(), b.rgb());
    }
};

class EditorScreenshotSetup : public LabelSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        LabelSetup::qmlEngineAvailable(engine);
        // The engine is the parent and so deletes the object with itself.
        engine->rootContext()->setContextProperty(QStringLiteral("pixels"),
                                                  new PixelChecks(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_sheeteditorscreenshots, EditorScreenshotSetup)

#include "tst_sheeteditorscreenshots.moc"
