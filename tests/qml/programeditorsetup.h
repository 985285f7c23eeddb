#pragma once

// The program's engine with the editor fixture on top: dialogs find the property editors, the
// parameter panel's delegate and the class descriptions as they do in the program, and the
// tests get real parameters and controllers from `fixture`.

#include "../app/shellenginesupport.h"
#include "editorfixture.h"

class ProgramEditorSetup : public EditorSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ztest::prepareEngineAsTheProgram(*engine);
        EditorSetup::qmlEngineAvailable(engine);
    }
};
