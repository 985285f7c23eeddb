#pragma once

#include "zel/utils/debuglogmodel.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the URLs the program hands to the desktop ("file" scheme: a folder to show), instead of
// a file manager. A test puts it in place with QDesktopServices::setUrlHandler(..., "open").
class DesktopUrls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)

public:
    QStringList opened() const { return m_opened; }
    // The test library puts its own handler in place as each test case starts, and it does
    // not pass messages on: the log's handler goes in front of it again.
    Q_INVOKABLE void routeMessagesToLog()
    {
        zel::DebugLogModel::instance();
        qInstallMessageHandler(&zel::DebugLogModel::messageHandler);
    }

public slots:
    void open(const QUrl &url)
    {
        m_opened.append(url.toString());
        emit openedChanged();
    }

signals:
    void openedChanged();

private:
    QStringList m_opened;
};
