#pragma once

#include "zel/core/valuesource.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;

// The parameter component (CID_Binding) that computes a parameter from an expression. It is a
// value source of its parameter: it registers with it when created (through BindingFactory,
// with the parameter as QObject parent) and leaves the source list when destroyed.
// This form holds no expression yet. GUI thread only.
class Binding : public QObject, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)

public:
    explicit Binding(QObject *parent = nullptr);
    ~Binding() override;

    Parameter *parameter() const;

    void activate() override;
    void deactivate() override;
};

} // namespace zel
