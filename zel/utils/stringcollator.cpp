#include "zel/utils/stringcollator.h"

namespace zel {

StringCollator::StringCollator(QObject *parent)
    : QObject(parent)
    , m_collator(QLocale())
{
    m_collator.setNumericMode(true);
}

int StringCollator::compare(const QString &s1, const QString &s2) const
{
    return m_collator.compare(s1, s2);
}

} // namespace zel
