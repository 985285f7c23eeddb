#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace ztest {

// Two connected pseudo-terminals made by socat, reached through the links a() and b() in a
// temporary folder of their own: bytes written to one end arrive at the other, as on a null-modem
// cable. Stopping socat (stop(), or destroying the pair) makes both ports vanish; start() brings
// them back under the same links. Tests that need one skip when socat is missing:
//     if (!ztest::PtyPair::available())
//         QSKIP(ztest::PtyPair::missingMessage());
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    static bool available();
    static const char *missingMessage();

    // Starts socat and waits (at most 10 s) until both links exist; false with the reason in
    // `error` otherwise.
    bool start(QString *error = nullptr);
    // Stops socat and waits until it has gone (and with it the ports and links).
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    QString a() const { return m_dir.filePath(QStringLiteral("a")); }
    QString b() const { return m_dir.filePath(QStringLiteral("b")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace ztest
