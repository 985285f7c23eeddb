#pragma once

#include "zel_math_export.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zel {

// The one set of rules by which a number typed by a person is read, the counterpart of
// NumberFormatter: the C locale first, so that "1.5" means the same on every machine, then the
// default locale (QLocale()), so that "1,5" is one and a half under de_DE and "1 234,5" is a
// number under fr_FR. A comma is never left to the script engine: there it is the comma
// operator, and "1,5" would be 5. Stateless; the QML singleton lets fields read numbers the same
// way. Any thread (the default locale is read when called).
class ZEL_MATH_EXPORT NumberReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NumberReader(QObject *parent = nullptr);

    // The finite number the text reads as (white space around it ignored), or nothing.
    static std::optional<double> read(QStringView text);
    // As read(), for QML: the number, or undefined.
    Q_INVOKABLE static QVariant number(const QString &text);
    // True when the text, taken as a script expression, is a comma sequence at its top level
    // ("1,5", "a = 1, b"): it would evaluate to its last operand. Commas inside brackets,
    // strings, template literals, regular expressions and comments do not count.
    Q_INVOKABLE static bool isCommaSequence(const QString &text);
    // Why a text that read() does not take is refused, as one sentence for the message beside
    // a field: empty input, a comma sequence (with the decimal separators that are read), or
    // no number.
    Q_INVOKABLE static QString refusal(const QString &text);
};

} // namespace zel
