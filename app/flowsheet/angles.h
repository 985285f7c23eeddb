#pragma once

#include "app_flowsheet_export.h"

#include <QObject>
#include <QPoint>
#include <QVector2D>
#include <QtQml/qqmlregistration.h>

// Quarter-turn angles and directions of the flowsheet: value n is n quarter turns clockwise on
// the page (y grows downwards), as a direction the unit vector n quarter turns from +x. Every
// operation is total: values outside -1 to 3 given to the vector operations count as Unknown.
// Stateless; QML singleton of app.flowsheet created by the engine. Any thread.
class APP_FLOWSHEET_EXPORT Angles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Angle : int {
        Unknown = -1,
        Angle_0 = 0,
        Angle_90 = 1,
        Angle_180 = 2,
        Angle_270 = 3,
        Right = Angle_0,
        Down = Angle_90,
        Left = Angle_180,
        Up = Angle_270,
    };
    Q_ENUM(Angle)

    explicit Angles(QObject *parent = nullptr);
    ~Angles() override;

    Q_INVOKABLE static Angles::Angle add(Angles::Angle a, Angles::Angle b);
    Q_INVOKABLE static Angles::Angle sub(Angles::Angle a, Angles::Angle b);
    Q_INVOKABLE static Angles::Angle neg(Angles::Angle a);
    Q_INVOKABLE static QVector2D normal(Angles::Angle a);
    Q_INVOKABLE static QVector2D rotate(QVector2D vec, Angles::Angle angle);
    Q_INVOKABLE static Angles::Angle normalize(Angles::Angle a);

    // The unit vector as integers, (0, 0) for Unknown.
    static QPoint normalPoint(Angles::Angle a);
};
