#include "app/bubblepoint/solverlog.h"

#include <QByteArray>
#include <QDebug>

#include <glog/logging.h>

#include <mutex>

namespace {

// The solver logs through glog, which would print multi-line warnings to stderr even in
// ordinary fits (trial steps at the bounds); each message goes to Qt's log instead, as its
// first line of text and at its own level.
class QtLogSink final : public google::LogSink
{
public:
    void send(google::LogSeverity severity, const char *, const char *, int,
              const google::LogMessageTime &, const char *message, size_t length) override
    {
        // Some messages open with blank lines ("\n\nError in evaluating the ResidualBlock.").
        const QByteArray text = QByteArray(message, qsizetype(length)).trimmed();
        const qsizetype newline = text.indexOf('\n');
        const QString line
                = QString::fromUtf8(newline >= 0 ? text.left(newline) : text).trimmed();
        switch (severity) {
        case google::GLOG_INFO:
            qInfo().noquote() << "[bp] ceres:" << line;
            break;
        case google::GLOG_WARNING:
            qWarning().noquote() << "[bp] ceres:" << line;
            break;
        default:
            qCritical().noquote() << "[bp] ceres:" << line;
            break;
        }
    }
};

} // namespace

void initSolverLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FLAGS_logtostderr = false;
        FLAGS_alsologtostderr = false;
        FLAGS_stderrthreshold = google::GLOG_FATAL;
        // A second initialisation aborts the process.
        if (!google::IsGoogleLoggingInitialized())
            google::InitGoogleLogging("zel");
        for (google::LogSeverity s = google::GLOG_INFO; s < google::NUM_SEVERITIES; ++s)
            google::SetLogDestination(s, "");
        static QtLogSink sink;
        google::AddLogSink(&sink);
    });
}
