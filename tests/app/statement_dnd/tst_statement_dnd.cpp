// Statement drag and drop through the platform's drag, on the engine as the program prepares
// it.

#include "../statementviewsupport.h"

#include "zel/core/param/parameter.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>

#include <memory>

namespace {

// The platform drag runs a nested event loop inside the mouse move that starts it, so the end
// of the drag is queued first: once a new QDrag exists under the source, the pointer moves to
// the target and is released there, inside that loop.
class PlatformDrops : public QObject
{
    Q_OBJECT

public:
    // Ends the next drag from `source` over (`x`, `y`) of `target`, releasing with
    // `modifiers`.
    Q_INVOKABLE void dropLater(QQuickItem *source, QQuickItem *target, qreal x, qreal y,
                               int modifiers = 0)
    {
        m_drop.reset();
        if (!source || !target)
            return;
        QPointer<QQuickItem> to(target);
        m_drop = std::make_unique<ztest::WhenDragStarts>(source, [to, x, y, modifiers] {
            if (!to)
                return;
            QQuickWindow *window = to->window();
            const QPoint point = to->mapToScene(QPointF(x, y)).toPoint();
            QTest::mouseMove(window, point);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), point);
        });
    }

    // A parameter named `name` in `context`, owned here until removeParameters().
    Q_INVOKABLE QObject *addParameter(zel::Context *context, const QString &name)
    {
        auto *parameter = new zel::Parameter(this, context);
        parameter->setName(name);
        m_parameters.append(parameter);
        return parameter;
    }
    Q_INVOKABLE void removeParameters()
    {
        qDeleteAll(m_parameters);
        m_parameters.clear();
    }

private:
    std::unique_ptr<ztest::WhenDragStarts> m_drop;
    QList<zel::Parameter *> m_parameters;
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
    void cleanupTestCase()
    {
        m_drops.removeParameters();
        m_trees.cleanupTestCase();
    }

private:
    ztest::StatementTreeSetup m_trees;
    PlatformDrops m_drops;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(statement_dnd, Setup)
#include "tst_statement_dnd.moc"
