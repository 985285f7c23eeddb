/*
 * Every accessor tests the QPointer first, which Qt clears when the Project is destroyed, so a
 * default-constructed value and an outlived one take the same branch.
 */
#include "app/core/project/sproject.h"

#include "app/core/project/project.h"

SProject::SProject(Project *project)
    : m_project(project)
{
}

bool SProject::fullScreen() const
{
    return m_project && m_project->fullScreen();
}

void SProject::setFullScreen(bool fullScreen)
{
    if (m_project)
        m_project->setFullScreen(fullScreen);
}

QString SProject::projectVersion() const
{
    return m_project ? m_project->projectVersion() : QString();
}

QString SProject::description() const
{
    return m_project ? m_project->description() : QString();
}
