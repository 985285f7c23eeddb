#include "app/dashboard/dashboardmanager.h"

DashboardManager::DashboardManager(QObject *parent)
    : QObject(parent)
{
}

DashboardManager::~DashboardManager() = default;

void DashboardManager::setFullscreen(bool fullscreen)
{
    if (m_fullscreen == fullscreen)
        return;
    m_fullscreen = fullscreen;
    emit fullscreenChanged();
}
