#include "zel/core/io/iodeadline.h"

#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace zel {

namespace {

    IoDeadline *s_first = nullptr;
    IoDeadline *s_last = nullptr;
    qsizetype s_armed = 0;

    // The backstop for times without read cycles (back-to-back cycles stop while a request
    // hangs; one-off reads need no poller). A child of the application, so it goes with it.
    QPointer<QTimer> s_backstop;
    bool s_backstopRunning = false;

    void runBackstop()
    {
        if (s_backstopRunning)
            return;
        if (!s_backstop) {
            QCoreApplication *application = QCoreApplication::instance();
            if (!application)
                return;
            s_backstop = new QTimer(application);
            s_backstop->setObjectName(QStringLiteral("zel::IoDeadline"));
            s_backstop->setTimerType(Qt::CoarseTimer);
            s_backstop->setInterval(1000);
            QObject::connect(s_backstop, &QTimer::timeout, [] {
                IoDeadline::expireOverdue(TimeBase::monotonic());
                if (s_armed == 0 && s_backstop) {
                    s_backstop->stop();
                    s_backstopRunning = false;
                }
            });
        }
        s_backstop->start();
        s_backstopRunning = true;
    }

} // namespace

IoDeadline::~IoDeadline()
{
    disarm();
}

void IoDeadline::arm(double deadline)
{
    disarm();
    m_deadline = deadline;
    m_armed = true;
    ++s_armed;
    // Deadlines mostly grow with the time of issue: the place is found from the back.
    IoDeadline *before = s_last;
    while (before && before->m_deadline > deadline)
        before = before->m_previous;
    m_previous = before;
    m_next = before ? before->m_next : s_first;
    (m_next ? m_next->m_previous : s_last) = this;
    (before ? before->m_next : s_first) = this;
    runBackstop();
}

void IoDeadline::disarm()
{
    if (!m_armed)
        return;
    (m_previous ? m_previous->m_next : s_first) = m_next;
    (m_next ? m_next->m_previous : s_last) = m_previous;
    m_previous = nullptr;
    m_next = nullptr;
    m_armed = false;
    --s_armed;
}

void IoDeadline::expireOverdue(double now)
{
    // One at a time from the front: expiring may arm, disarm or delete others.
    while (s_first && s_first->m_deadline <= now) {
        IoDeadline *overdue = s_first;
        overdue->disarm();
        overdue->expire();
    }
}

qsizetype IoDeadline::armedCount()
{
    return s_armed;
}

} // namespace zel
