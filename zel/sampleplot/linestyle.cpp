/*
 * Orders line styles by the first field that differs, so widths decide only between equal ARGB
 * values.
 */
#include "zel/sampleplot/linestyle.h"

#include <algorithm>

namespace zel {

namespace {

    template <typename T>
    int order(const T &a, const T &b)
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }

} // namespace

int LineStyle::compare(const LineStyle &a, const LineStyle &b)
{
    // Alpha is the top byte, so it outweighs red, green and blue.
    if (int c = order(quint32(a.color.rgba()), quint32(b.color.rgba())))
        return c;
    if (int c = order(a.lineWidth, b.lineWidth))
        return c;
    if (int c = order(a.dashOffset, b.dashOffset))
        return c;
    if (int c = order(a.dashed, b.dashed))
        return c;
    return order(a.valid, b.valid);
}

} // namespace zel
