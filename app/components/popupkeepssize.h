#pragma once

#include "app_components_export.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickPopup;

// Lets a popup larger than its window keep its size and stand partly outside the window. Qt 6.4
// otherwise cuts such a popup down to the window at every placement, so that a dialog frame could
// never be dragged with its far edge on the window's edge. Declared inside the popup it serves,
// which owns it; GUI thread.
class APP_COMPONENTS_EXPORT PopupKeepsSize : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged FINAL)
    QML_ELEMENT

public:
    explicit PopupKeepsSize(QObject *parent = nullptr);

    // A popup (any other object is taken as none).
    QObject *popup() const;
    void setPopup(QObject *popup);

signals:
    void popupChanged();

private:
    QPointer<QQuickPopup> m_popup;
};
