#pragma once

#include "zel_utils_export.h"

#include <QObject>
#include <QRandomGenerator>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A reproducible pseudo-random sequence: Qt's MT19937 seeded with 1, the same in every instance
// and every run; seed() starts it again. Owned by its QML parent; GUI thread.
class ZEL_UTILS_EXPORT SeededRandomGenerator : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SeededRandomGenerator(QObject *parent = nullptr);

    Q_INVOKABLE void seed();
    // In [0, 1).
    Q_INVOKABLE double nextDouble();
    // In [0, N); 0 (with a warning) for N of 0 or less, drawing nothing.
    Q_INVOKABLE int nextInteger(int N);

private:
    QRandomGenerator m_generator;
};

} // namespace zel
