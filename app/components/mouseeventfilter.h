#pragma once

#include "app_components_export.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>

// While a mouse button or touch point is pressed on anything inside it, switches off the
// `interactive` property of every ancestor that has it set (flickables and the like), and
// switches them back on at the release, at a cancelled touch and when the filter goes, so that
// scrolling or selecting inside a view does not drag the view around it. It never stops an
// event. The ancestors are not owned; GUI thread only.
class APP_COMPONENTS_EXPORT MouseEventFilter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MouseEventFilter(QQuickItem *parent = nullptr);
    ~MouseEventFilter() override;

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    void disableAncestors();
    void restoreAncestors();

    QList<QPointer<QQuickItem>> m_disabledAncestors;
};
