#pragma once

#include "zel_math_export.h"

#include <QJSValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A complex number as a QML value: two doubles with read-only helpers and the texts
// "+1 -2i" (cartesian) and "1.4142∠45°" (polar). Plain value, any thread.
class ZEL_MATH_EXPORT Complex
{
    Q_GADGET
    Q_PROPERTY(double real MEMBER m_real)
    Q_PROPERTY(double imag MEMBER m_imag)

public:
    Complex() = default;
    Complex(double real, double imag)
        : m_real(real)
        , m_imag(imag)
    {
    }

    double real() const { return m_real; }
    double imag() const { return m_imag; }
    void setReal(double v) { m_real = v; }
    void setImag(double v) { m_imag = v; }

    Q_INVOKABLE double abs() const;
    Q_INVOKABLE double arg() const;
    Q_INVOKABLE double phaseDegrees() const;
    Q_INVOKABLE QString polar() const;
    Q_INVOKABLE QString cartesian() const;
    Q_INVOKABLE QString toString() const;
    Q_INVOKABLE QString toFixedString() const;
    Q_INVOKABLE bool isNan() const;

    friend bool operator==(const Complex &a, const Complex &b)
    {
        return a.m_real == b.m_real && a.m_imag == b.m_imag;
    }
    friend bool operator!=(const Complex &a, const Complex &b) { return !(a == b); }

private:
    double m_real = 0.0;
    double m_imag = 0.0;
};

// The QML singleton ComplexMath: makes complex values and does their arithmetic. Stateless.
class ZEL_MATH_EXPORT ComplexMath : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ComplexMath(QObject *parent = nullptr);

    Q_INVOKABLE static zel::Complex complex(double re, double im);
    // phase in radians
    Q_INVOKABLE static zel::Complex polar(double r, double phase);
    Q_INVOKABLE static zel::Complex complexAdd(const zel::Complex &a, const zel::Complex &b);
    Q_INVOKABLE static zel::Complex complexMul(const zel::Complex &a, const zel::Complex &b);
    Q_INVOKABLE static zel::Complex complexSub(const zel::Complex &a, const zel::Complex &b);
    // Smith's division; a NaN or zero-length divisor gives NaN/infinite parts, never a crash.
    Q_INVOKABLE static zel::Complex complexDiv(const zel::Complex &a, const zel::Complex &b);
};

// real and imag from the script object's "real" and "imag" properties (NaN when missing).
ZEL_MATH_EXPORT Complex complexFromScriptValue(const QJSValue &value);

} // namespace zel
