/*
 * Answers evaluation, inversion, formula and experiment requests from scripts. The three model
 * operations look up the FitFunction for the given enumeration value on each call and pass the
 * work to it, and evaluate() and evaluateInverse() check the parameter count first. Nothing is
 * stored here, so calls may come in any order.
 */
#include "app/bubblepoint/bubblepoint.h"

#include "app/bubblepoint/bubblepointexperiment.h"
#include "app/bubblepoint/fitfunction.h"

#include <QDebug>

#include <limits>

Bubblepoint::Bubblepoint(QObject *parent)
    : QObject(parent)
{
}

Bubblepoint::~Bubblepoint() = default;

double Bubblepoint::evaluate(Bubblepoint::Function function, const QList<qreal> &parameters,
                             double x) const
{
    const FitFunction *model = fitFunctionFor(function);
    if (!model)
        return std::numeric_limits<double>::quiet_NaN();
    // The model gets a bare pointer without a length, so the count has to be checked here, where
    // the list is still at hand.
    if (parameters.size() != model->parameterCount()) {
        qWarning() << "Bubblepoint::evaluate Incorrect number of arguments";
        return std::numeric_limits<double>::quiet_NaN();
    }
    return model->evaluate(parameters.constData(), x);
}

double Bubblepoint::evaluateInverse(Bubblepoint::Function function,
                                    const QList<qreal> &parameters, double y) const
{
    const FitFunction *model = fitFunctionFor(function);
    if (!model)
        return std::numeric_limits<double>::quiet_NaN();
    if (parameters.size() != model->parameterCount()) {
        qWarning() << "Bubblepoint::evaluateInverse Incorrect number of arguments";
        return std::numeric_limits<double>::quiet_NaN();
    }
    return model->evaluateInverse(parameters.constData(), y);
}

QString Bubblepoint::modelExpression(Bubblepoint::Function function) const
{
    const FitFunction *model = fitFunctionFor(function);
    return model ? model->expression() : QString();
}

BubblepointExperiment *Bubblepoint::newExperiment() const
{
    return new BubblepointExperiment();
}
