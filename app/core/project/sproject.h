#pragma once

#include "app_core_export.h"

#include <QMetaType>
#include <QPointer>
#include <QString>

class Project;

// What scripts see of the project as `$project`: its full-screen switch (read and write), its
// version label and its description. Holds a guarded pointer, so a value kept after the project
// is gone reads false and empty texts and ignores writes. A value type; GUI thread only.
class APP_CORE_EXPORT SProject
{
    Q_GADGET
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen)
    Q_PROPERTY(QString projectVersion READ projectVersion)
    Q_PROPERTY(QString description READ description)

public:
    SProject() = default;
    explicit SProject(Project *project);

    bool fullScreen() const;
    void setFullScreen(bool fullScreen);
    QString projectVersion() const;
    QString description() const;

private:
    QPointer<Project> m_project;
};

Q_DECLARE_METATYPE(SProject)
