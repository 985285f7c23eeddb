#pragma once

#include "zel_utils_export.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A repeating timer with millisecond precision for QML. Changing the interval of a running timer
// restarts it, so the next trigger comes one full new interval after the change. GUI thread.
class ZEL_UTILS_EXPORT PreciseTimer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit PreciseTimer(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int interval);
    bool running() const { return m_timer.isActive(); }
    void setRunning(bool running);

signals:
    void intervalChanged();
    void runningChanged();
    void triggered();

private:
    QTimer m_timer;
};

} // namespace zel
