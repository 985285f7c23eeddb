#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The parameter component (CID_FilterChain) that converts between a parameter's raw value and
// its engineering value. Created on demand through FilterChainFactory with the parameter as
// QObject parent. This form holds no filters yet: both conversions return their input.
// GUI thread only.
class FilterChain : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    Q_INVOKABLE explicit FilterChain(QObject *parent = nullptr);
    ~FilterChain() override;

    // The engineering value for a raw value.
    Q_INVOKABLE virtual QVariant filterRawToValue(const QVariant &input);
    // The raw value for an engineering value; invalid when no raw value results.
    Q_INVOKABLE virtual QVariant filterValueToRaw(const QVariant &output);
};

} // namespace zel
