// Toolbox tiles and foreign text dragged through the platform's drag and drop, on the engine as
// the program prepares it.

#include "../../app/dragwatch.h"
#include "../labelboxsupport.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>

#include <memory>

namespace {

// The platform drag runs a nested event loop, so the end of each drag is queued before it
// starts: once a new QDrag exists under the source, the pointer moves to the target point and
// is released there, inside that loop (in whichever window the target lies).
class Drags : public QObject
{
    Q_OBJECT

public:
    // Presses the middle of `source` and moves the pointer by `firstStep` in one motion (a
    // little, or as far as a quick hand does): a tile's drag starts on a later frame, once its
    // picture is taken. The drop goes to `at` of `target`.
    Q_INVOKABLE void dragTo(QQuickItem *source, QQuickItem *target, QPointF at,
                            QPoint firstStep = QPoint(4, 3))
    {
        finish();
        if (!source || !target || !source->window())
            return;
        QQuickWindow *window = source->window();
        m_window = window;
        m_press = source->mapToScene(QPointF(source->width() / 2, source->height() / 2)).toPoint();
        m_drop = watch(source, target, at);
        QTest::mousePress(window, Qt::LeftButton, {}, m_press);
        m_step = firstStep;
        QTest::mouseMove(window, m_press + m_step);
    }

    // Whether the last drag started (and its drop ran).
    Q_INVOKABLE bool started() const { return m_drop && m_drop->started(); }

    // Releases the button of a drag that never started.
    Q_INVOKABLE void finish()
    {
        if (m_drop && !m_drop->started() && m_window)
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, m_press + m_step);
        m_drop.reset();
        m_window = nullptr;
    }

    // Plain text moved out of `source` (an item with a `text`) as a text editor of another
    // program offers it, dropped at `at` of `target`. The source gives its text away only when
    // the drop takes it as a move. The drop action.
    Q_INVOKABLE int dragText(QQuickItem *source, QQuickItem *target, QPointF at)
    {
        finish();
        if (!source || !target || !source->window())
            return -1;
        QQuickWindow *window = source->window();
        const QPoint press =
                source->mapToScene(QPointF(source->width() / 2, source->height() / 2)).toPoint();
        m_drop = watch(source, target, at);
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        auto *drag = new QDrag(source);
        auto *data = new QMimeData;
        data->setText(source->property("text").toString());
        drag->setMimeData(data);
        // The X platform deletes its drags itself; elsewhere the source takes it along.
        const Qt::DropAction action = drag->exec(Qt::MoveAction);
        if (action == Qt::MoveAction)
            source->setProperty("text", QString());
        if (!m_drop->started())
            QTest::mouseRelease(window, Qt::LeftButton, {}, press);
        return int(action);
    }

private:
    static std::unique_ptr<ztest::WhenDragStarts> watch(QQuickItem *source, QQuickItem *target,
                                                        QPointF at)
    {
        QPointer<QQuickItem> to(target);
        return std::make_unique<ztest::WhenDragStarts>(source, [to, at] {
            if (!to || !to->window())
                return;
            QQuickWindow *window = to->window();
            const QPoint point = to->mapToScene(at).toPoint();
            QTest::mouseMove(window, point);
            QTest::mouseRelease(window, Qt::LeftButton, {}, point);
        });
    }

    std::unique_ptr<ztest::WhenDragStarts> m_drop;
    QPointer<QQuickWindow> m_window;
    QPoint m_press;
    QPoint m_step;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_labels.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_labels.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("drags"), &m_drags);
    }

private:
    LabelSetup m_labels;
    Drags m_drags;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_toolbox_dnd, Setup)
#include "tst_toolbox_dnd.moc"
