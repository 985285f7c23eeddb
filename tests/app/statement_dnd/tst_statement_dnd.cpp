// Statement drag and drop through the platform's drag, on the engine as the program prepares
// it.

#include "../statementviewsupport.h"

#include "zel/core/param/parameter.h"

#include <QDrag>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QtQuickTest>

namespace {

// The platform drag runs a nested event loop inside the mouse move that starts it, so the end
// of the drag is queued first: once a new QDrag exists under the source, the pointer moves to
// the target and is released there, inside that loop.
class PlatformDrops : public QObject
{
    Q_OBJECT

public:
    // Ends the next drag from `source` over (`x`, `y`) of `target`, releasing with
    // `modifiers`; with `scroll`, `flickable`'s contentY is set to it first (a view scrolling
    // while the drag is over it).
    Q_INVOKABLE void dropLater(QQuickItem *source, QQuickItem *target, qreal x, qreal y,
                               int modifiers = 0)
    {
        m_timer.stop();
        m_timer.disconnect();
        if (!source || !target)
            return;
        const QList<QDrag *> earlier = source->findChildren<QDrag *>();
        const QSet<QDrag *> known(earlier.cbegin(), earlier.cend());
        QPointer<QQuickItem> from(source);
        QPointer<QQuickItem> to(target);
        connect(&m_timer, &QTimer::timeout, this, [this, from, to, known, x, y, modifiers] {
            if (!from || !to) {
                m_timer.stop();
                return;
            }
            const QList<QDrag *> drags = from->findChildren<QDrag *>();
            for (QDrag *drag : drags) {
                if (known.contains(drag))
                    continue;
                m_timer.stop();
                QQuickWindow *window = to->window();
                const QPoint point = to->mapToScene(QPointF(x, y)).toPoint();
                QTest::mouseMove(window, point);
                QTest::mouseRelease(window, Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                                    point);
                return;
            }
        });
        m_timer.start(0);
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
    QTimer m_timer;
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
