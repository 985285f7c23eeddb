#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;

// The parameter component (CID_History) that keeps the logged history of a parameter's value.
// Created on demand through HistoryFactory, always with the parameter as QObject parent, and
// destroyed with it. This form records nothing yet. GUI thread only.
class HistoryComponent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *parameter READ parameter CONSTANT)
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    explicit HistoryComponent(QObject *parent = nullptr);
    ~HistoryComponent() override;

    Parameter *parameter() const;
};

} // namespace zel
