// Screenshots of the statement editors on the engine as the program prepares it.

#include "../pixelsupport.h"
#include "../statementeditorsupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>

namespace {

// Gives the QML tests `shots`, which grabs the window of an item to save its part as a PNG or to
// measure colours in it. Setup forwards each Quick Test stage to the statement editors' fixture
// and adds `shots` to the root context.
class Shots : public QObject
{
    Q_OBJECT

public:
    // Saves the window part under `item` as screenshots/statementeditors-`name`.png.
    Q_INVOKABLE bool save(QQuickItem *item, const QString &name) const
    {
        if (!item || !item->window())
            return false;
        const QImage image = item->window()->grabWindow().copy(ptest::sceneRect(item));
        // QImage::save() creates no directories; mkpath() also succeeds when the path already
        // exists.
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        return image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/statementeditors-%1.png").arg(name));
    }

    // The colour of the strongest ink inside `item` over `background`.
    Q_INVOKABLE QColor ink(QQuickItem *item, const QColor &background) const
    {
        // The invalid colour returned here reads as black in distance(), since its rgb() is black.
        if (!item || !item->window())
            return {};
        const QImage image = item->window()->grabWindow();
        return QColor(ptest::strongestInk(image, ptest::sceneRect(item), background.rgb()));
    }

    // Alpha plays no part, as rgb() yields opaque values.
    Q_INVOKABLE int distance(const QColor &a, const QColor &b) const
    {
        return ptest::distance(a.rgb(), b.rgb());
    }
};

// Quick Test calls these slots by name, so a renamed one is silently skipped.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_editors.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_editors.qmlEngineAvailable(engine);
        // The context does not take ownership; `m_shots` stays a member of Setup.
        engine->rootContext()->setContextProperty(QStringLiteral("shots"), &m_shots);
    }
    void cleanupTestCase() { m_editors.cleanupTestCase(); }

private:
    ztest::StatementEditorSetup m_editors;
    Shots m_shots;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(statementeditorshots, Setup)

#include "tst_statementeditorshots.moc"
