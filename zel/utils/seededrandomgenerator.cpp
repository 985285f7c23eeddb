#include "zel/utils/seededrandomgenerator.h"

#include <QDebug>

namespace zel {

SeededRandomGenerator::SeededRandomGenerator(QObject *parent)
    : QObject(parent)
    , m_generator(1)
{
}

void SeededRandomGenerator::seed()
{
    m_generator = QRandomGenerator(1);
}

double SeededRandomGenerator::nextDouble()
{
    return m_generator.generateDouble();
}

int SeededRandomGenerator::nextInteger(int N)
{
    if (N <= 0) {
        qWarning() << "zel::SeededRandomGenerator::nextInteger" << "Bound must be above 0:" << N;
        return 0;
    }
    return int(m_generator.bounded(quint32(N)));
}

} // namespace zel
