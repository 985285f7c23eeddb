#pragma once

#include "app_components_export.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqml.h>

// The background colour that a page asks of the window around it; the window uses it while it
// is valid. Nothing is inherited: a page that wants a child's colour binds to it. Attached to
// (and owned by) the object that uses it, or created as an element; GUI thread only.
class APP_COMPONENTS_EXPORT BackgroundStyle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(bool valid READ isValid NOTIFY colorChanged FINAL)
    QML_ELEMENT
    QML_ATTACHED(BackgroundStyle)

public:
    explicit BackgroundStyle(QObject *parent = nullptr);

    static BackgroundStyle *qmlAttachedProperties(QObject *object);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool isValid() const { return m_color.isValid(); }

signals:
    void colorChanged();

private:
    QColor m_color;
};
