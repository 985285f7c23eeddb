#include "zel/utils/precisetimer.h"

namespace zel {

PreciseTimer::PreciseTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PreciseTimer::triggered);
}

void PreciseTimer::setInterval(int interval)
{
    if (m_timer.interval() == interval)
        return;
    m_timer.setInterval(interval);
    if (m_timer.isActive())
        m_timer.start();
    emit intervalChanged();
}

void PreciseTimer::setRunning(bool running)
{
    if (m_timer.isActive() == running)
        return;
    if (running)
        m_timer.start();
    else
        m_timer.stop();
    emit runningChanged();
}

} // namespace zel
