#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The project's dashboards as one singleton. So far it holds only `fullscreen`: while set, the
// dashboard page shows its view in the main window's main stack instead of the tab area. QML
// singleton of app.dashboard, made by the engine; GUI thread only.
class DashboardManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY fullscreenChanged)

public:
    explicit DashboardManager(QObject *parent = nullptr);
    ~DashboardManager() override;

    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);

signals:
    void fullscreenChanged();

private:
    bool m_fullscreen = false;
};
