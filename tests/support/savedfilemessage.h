#pragma once

#include "zel/utils/debuglogmodel.h"
#include "zel/utils/file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace ztest {

// What a person sees of a save in the window's messages: the program's log catches what is
// logged from now on (in front of the test library's handler, which still gets every message),
// and the desktop's "file" URLs are taken instead of reaching a file manager.
class SavedFileMessages : public QObject
{
    Q_OBJECT

public:
    SavedFileMessages()
    {
        zel::DebugLogModel::instance();
        qInstallMessageHandler(&zel::DebugLogModel::messageHandler);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~SavedFileMessages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // The newest row that names a saved file, among the rows delivered so far; null if none.
    static const zel::DebugLogRow *newest()
    {
        QCoreApplication::processEvents();
        const zel::DebugLogModel *log = zel::DebugLogModel::instance();
        for (int i = 0; i < log->rowCount(); ++i) {
            if (!log->row(i)->path.isEmpty())
                return log->row(i);
        }
        return nullptr;
    }

    // What the row's link does: the folder goes to the desktop through the shared helper.
    static void openFolderOf(const zel::DebugLogRow &row) { zel::File::openFolderAndSelect(row.path); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace ztest
