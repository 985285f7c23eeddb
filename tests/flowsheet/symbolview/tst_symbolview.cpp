#include "../labelboxsupport.h"

#include "app/flowsheet/componentsettings.h"

#include "zel/serialize/jsontypemapper.h"

#include <QtQuickTest>

// A component kind of this test only: the program has no view file for it.
class Plaque : public ComponentSettings
{
    Q_OBJECT

public:
    Q_INVOKABLE Plaque(QObject *parent, zel::ZelHistory *history)
        : ComponentSettings(parent, history)
    {
        setComponentName(QStringLiteral("Plaque"));
        setDimensions(QSize(60, 40));
    }

    void calculatePropagationPoints(QObject *, Symbol *) override { }
};

static const zel::JsonTypeRegistration<Plaque> s_plaqueType(QStringLiteral("Plaque"));

QUICK_TEST_MAIN_WITH_SETUP(tst_symbolview, LabelSetup)

#include "tst_symbolview.moc"
