#pragma once

#include "zel_core_export.h"

#include <QObject>

namespace zel {

// One step of a first-order low-pass: the value that `previous` moves to when `input` holds for
// `dt` seconds with the time constant `rcTime` seconds. An rcTime of 0 passes the input through.
ZEL_CORE_EXPORT double singlePoleLowPass(double previous, double input, double dt, double rcTime);

// A first-order low-pass with its state held as properties: `output` follows `input` by one
// singlePoleLowPass step per step(dt). Used as the derivative filter of PIDController, which
// holds it as a member. GUI thread only.
class ZEL_CORE_EXPORT SinglePoleFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double rcTimeConstant READ rcTimeConstant WRITE setRcTimeConstant NOTIFY
                   rcTimeConstantChanged)
    Q_PROPERTY(double input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(double output READ output NOTIFY outputChanged)

public:
    explicit SinglePoleFilter(QObject *parent = nullptr);

    double input() const { return m_input; }
    void setInput(double input);
    double output() const { return m_output; }
    double rcTimeConstant() const { return m_rcTimeConstant; }
    void setRcTimeConstant(double rcTimeConstant);

    // Presets input and output to one value (the filter at rest).
    void setInputAndOutput(double value);

    Q_INVOKABLE void step(double dt);

signals:
    void outputChanged();
    void inputChanged();
    void rcTimeConstantChanged();

private:
    void setOutput(double output);

    double m_input = 0;
    double m_output = 0;
    double m_rcTimeConstant = 0.1;
};

} // namespace zel
