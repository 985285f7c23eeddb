#pragma once

#include "app_automation_export.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The fixed colours with which statement editors tint the icons of statements that change the
// flow, start or stop programs, wait, or talk to the operator, so that these stand out in a
// program's tree whatever the style's palette. Constant for the life of the process; the QML
// engine makes the one instance on first use and owns it. GUI thread.
class APP_AUTOMATION_EXPORT PePalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor flowControl READ flowControl CONSTANT FINAL)
    Q_PROPERTY(QColor start READ start CONSTANT FINAL)
    Q_PROPERTY(QColor stop READ stop CONSTANT FINAL)
    Q_PROPERTY(QColor wait READ wait CONSTANT FINAL)
    Q_PROPERTY(QColor popup READ popup CONSTANT FINAL)

public:
    explicit PePalette(QObject *parent = nullptr);
    ~PePalette() override;

    QColor flowControl() const { return m_flowControl; }
    QColor start() const { return m_start; }
    QColor stop() const { return m_stop; }
    QColor wait() const { return m_wait; }
    QColor popup() const { return m_popup; }

private:
    const QColor m_flowControl;
    const QColor m_start;
    const QColor m_stop;
    const QColor m_wait;
    const QColor m_popup;
};
