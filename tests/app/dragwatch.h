#pragma once

// The platform's drag runs in a nested event loop inside the mouse move that starts it, so what
// a test does while the drag is under way (move, drop, release) is queued before that move:
// `step` runs once, as soon as a QDrag that did not exist when the watch was made appears under
// `scene` (the item, or an ancestor of the item, that starts the drag). A scene that goes
// first ends the watch.

#include <QDrag>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

namespace ztest {

class WhenDragStarts : public QObject
{
public:
    WhenDragStarts(QObject *scene, std::function<void()> step)
        : m_scene(scene), m_step(std::move(step))
    {
        const QList<QDrag *> earlier = scene->findChildren<QDrag *>();
        m_earlier = QSet<QDrag *>(earlier.cbegin(), earlier.cend());
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_scene) {
                m_timer.stop();
                return;
            }
            const QList<QDrag *> drags = m_scene->findChildren<QDrag *>();
            for (QDrag *drag : drags) {
                if (!m_earlier.contains(drag)) {
                    m_timer.stop();
                    m_started = true;
                    m_step();
                    return;
                }
            }
        });
        m_timer.start(0);
    }

    // Whether a drag started and `step` ran.
    bool started() const { return m_started; }

private:
    QPointer<QObject> m_scene;
    std::function<void()> m_step;
    QSet<QDrag *> m_earlier;
    QTimer m_timer;
    bool m_started = false;
};

} // namespace ztest
