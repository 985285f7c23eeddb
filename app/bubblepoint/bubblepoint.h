#pragma once

#include <QObject>

// The bubble-point analysis as scripts see it: every script engine has one as its global
// "Bubblepoint", a QObject child of the engine (see BubblepointExtension). This form offers
// no operations yet. GUI thread only.
class Bubblepoint : public QObject
{
    Q_OBJECT

public:
    explicit Bubblepoint(QObject *parent);
    ~Bubblepoint() override;
};
