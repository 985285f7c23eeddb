#pragma once

#include "zel_math_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The one set of rules by which numbers become display text: parameter values, table cells,
// the script Units API and QML views all end up in format(). Stateless; the QML singleton
// exists only so that QML can reach format() and the Notation enum. Any thread.
class ZEL_MATH_EXPORT NumberFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A fixed underlying type: scripts and configuration texts may hand in any integer, which
    // then formats as Adaptive.
    enum Notation : int {
        Fixed = 0,
        Scientific = 1,
        Adaptive = 2,
        SignificantDigits = 3,
        ZeroPad = 4,
    };
    Q_ENUM(Notation)

    explicit NumberFormatter(QObject *parent = nullptr);

    // precision -1 means eight significant digits in the general format, whatever the
    // notation; NaN gives the empty text.
    Q_INVOKABLE static QString format(double v, int precision,
                                      zel::NumberFormatter::Notation notation);

    // The one-letter code of a number-format line ('E', 'F', 'R', 'Z'; anything else is Adaptive).
    static Notation notationFromChar(QChar c);
};

} // namespace zel
