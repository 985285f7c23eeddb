#include "popupkeepssize.h"

#include <QtQuickTemplates2/private/qquickpopup_p.h>
#include <QtQuickTemplates2/private/qquickpopup_p_p.h>

PopupKeepsSize::PopupKeepsSize(QObject *parent)
    : QObject(parent)
{
}

QObject *PopupKeepsSize::popup() const
{
    return m_popup;
}

void PopupKeepsSize::setPopup(QObject *object)
{
    auto *popup = qobject_cast<QQuickPopup *>(object);
    if (m_popup == popup)
        return;
    if (m_popup) {
        QQuickPopupPrivate *d = QQuickPopupPrivate::get(m_popup);
        d->allowHorizontalResize = true;
        d->allowVerticalResize = true;
    }
    m_popup = popup;
    if (m_popup) {
        // The last resort of Qt's placement shrinks a popup to the window; without it the
        // popup keeps its size and position.
        QQuickPopupPrivate *d = QQuickPopupPrivate::get(m_popup);
        d->allowHorizontalResize = false;
        d->allowVerticalResize = false;
    }
    emit popupChanged();
}
