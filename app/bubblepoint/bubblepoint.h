#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The bubble-point analysis as QML and scripts see it: the enumerations of the analysis.
// Every script engine has one as its global "Bubblepoint", a QObject child of the engine (see
// BubblepointExtension); QML engines make their own singleton on first use. GUI thread only.
class Bubblepoint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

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
};
