#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The parameter component (CID_Enum) that gives a parameter its list of allowed values with a
// text for each. Created on demand through EnumComponentFactory with the parameter as QObject
// parent. This form holds no entries yet, so every value shows as itself and no text names a
// value. GUI thread only.
class EnumComponent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit EnumComponent(QObject *parent = nullptr);
    ~EnumComponent() override;

    // The text of the first entry whose key equals `key`; else the key as text.
    Q_INVOKABLE QString keyToValue(const QVariant &key) const;
    // The key of the first entry whose text equals `value`; else invalid.
    Q_INVOKABLE QVariant keyFromValue(const QString &value) const;
};

} // namespace zel
