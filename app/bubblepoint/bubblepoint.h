#pragma once

#include "app_bubblepoint_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BubblepointExperiment;

// The bubble-point analysis as QML and scripts see it: the enumerations of the analysis and
// four stateless operations over the fit models. Every script engine has one as its global
// "Bubblepoint", a QObject child of the engine (see BubblepointExtension); QML engines make
// their own singleton on first use. GUI thread only.
class APP_BUBBLEPOINT_EXPORT Bubblepoint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("app/bubblepoint/bubblepointexperiment.h")

public:
    // Stored BUBBLEPOINT statements keep these values as plain integers.
    enum Function : int {
        FnAutomatic = -1,
        FnLogistic = 0,
        FnExtremeValue = 1,
        FnGaussian = 2,
        FnLorentzian1 = 3,
        FnLorentzian10 = 4,
        FnLorentzian100 = 5,
        FnLorentzian1000 = 6,
        FnLinear = 7,
        FnQuadratic = 8,
        FnCubic = 9,
    };
    Q_ENUM(Function)

    enum Method : int {
        MethodThreshold = 0,
        MethodCorner = 1,
        MethodCornerAdaptive = 2,
    };
    Q_ENUM(Method)

    enum FlowSource : int {
        FsOriginal = 0,
        FsCorrected = 1,
    };
    Q_ENUM(FlowSource)

    explicit Bubblepoint(QObject *parent = nullptr);
    ~Bubblepoint() override;

    // The model's y at x, or its x at y; NaN for a value without a model (silently) and for a
    // parameter list of the wrong length (with a warning).
    Q_INVOKABLE double evaluate(Bubblepoint::Function function, const QList<qreal> &parameters,
                                double x) const;
    Q_INVOKABLE double evaluateInverse(Bubblepoint::Function function,
                                       const QList<qreal> &parameters, double y) const;
    // The basis formula in x; empty without a model.
    Q_INVOKABLE QString modelExpression(Bubblepoint::Function function) const;
    // Parentless: a script that receives it owns it.
    Q_INVOKABLE BubblepointExperiment *newExperiment() const;
};
