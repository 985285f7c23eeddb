// The automation page in a real window, on the engine as the program prepares it: a statement
// dragged onto the statement menu, and the pixels of two editors side by side.

#include "../statementviewsupport.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>

#include <memory>

namespace {

// The platform drag runs a nested event loop inside the mouse move that starts it, so the end
// of the drag is queued first: once a new QDrag exists under the source, the pointer moves to
// the middle of the target and is released there, inside that loop.
class MenuDrops : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void dropLater(QQuickItem *source, QQuickItem *target)
    {
        m_drop.reset();
        if (!source || !target)
            return;
        QPointer<QQuickItem> to(target);
        m_drop = std::make_unique<ztest::WhenDragStarts>(source, [to] {
            if (!to)
                return;
            QQuickWindow *window = to->window();
            const QPoint point = to->mapToScene(QPointF(to->width() / 2, to->height() / 2))
                                         .toPoint();
            QTest::mouseMove(window, point);
            QTest::mouseRelease(window, Qt::LeftButton, {}, point);
        });
    }

private:
    std::unique_ptr<ztest::WhenDragStarts> m_drop;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_trees.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_trees.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("drops"), &m_drops);
    }
    void cleanupTestCase() { m_trees.cleanupTestCase(); }

private:
    ztest::StatementTreeSetup m_trees;
    MenuDrops m_drops;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(menu_drop, Setup)
#include "tst_menu_drop.moc"
