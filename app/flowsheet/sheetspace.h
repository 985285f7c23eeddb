#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// One flowsheet page. Its names live in the FlowSheet name category. So far the page holds
// nothing; its items arrive with the flowsheet editor. Owned by its parent; GUI thread only.
class SheetSpace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE explicit SheetSpace(QObject *parent = nullptr);
    ~SheetSpace() override;
};
