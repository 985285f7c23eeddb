#pragma once

// Counts the frames a window swaps, for tests that wait for what a frame shows.
//
// Under the threaded render loop `QQuickWindow::frameSwapped` is emitted on the render thread.
// A QSignalSpy takes it through a direct connection, so a spy that a timed-out wait leaves and
// destroys can still be called from the render thread while it goes (the sanitizer build caught
// one on a loaded machine). The count here is kept on the GUI thread instead: a queued connection
// to an object of this thread, whose pending calls are dropped when it goes.

#include <QObject>
#include <QQuickWindow>
#include <QTest>

namespace ztest {

class FrameSwaps
{
public:
    explicit FrameSwaps(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, &m_receiver,
                         [this] { ++m_swapped; }, Qt::QueuedConnection);
    }

    int count() const { return m_swapped; }

    // Whether another frame was swapped within `timeoutMs`, events processed meanwhile.
    bool wait(int timeoutMs = 5000)
    {
        const int before = m_swapped;
        return QTest::qWaitFor([&] { return m_swapped > before; }, timeoutMs);
    }

private:
    int m_swapped = 0;
    // Last, so that it goes first, taking the connection with it.
    QObject m_receiver;
};

// Asks for a frame and waits for it to be on screen.
inline bool nextFrame(QQuickWindow *window, int timeoutMs = 5000)
{
    FrameSwaps swaps(window);
    window->update();
    return swaps.wait(timeoutMs);
}

} // namespace ztest
