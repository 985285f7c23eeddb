// libFuzzer program for the undo history reader: each input is read as the history of a fresh
// document, replayed forward, back and forward again, and the document is closed. Seeds:
// tests/data/malformed/undohistory/.
//
// The document and node classes are the undo tests' own fixtures (tests/serialize/
// zeltestobjects.h), so the corpus shared with tst_zelhistory names the same classes.

#include "zeltestobjects.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

// Messages are dropped (they cost most of the time), except those that mean a broken
// invariant: a fatal message, and a tracked object left behind by its history, which only a
// debug build turns into an assertion.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg || message.contains(QLatin1String("outlives its history")))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // The names the records use for the classes they re-create.
    qRegisterMetaType<TestNode *>("TestNode*");
    qRegisterMetaType<TestDocument *>("TestDocument*");
    qInstallMessageHandler(messageHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument json = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!json.isObject())
        return 0;

    TestDocument document;
    zel::ZelHistory &history = *document.history();
    history.fromJson(json.object());
    for (int pass = 0; pass < 3; ++pass) {
        if (pass % 2 == 0) {
            while (history.position() < history.records().size())
                history.forward();
        } else {
            while (history.position() > 0)
                history.rewind();
        }
    }
    if (history.lookup(1) != &document || history.lookup(2) != document.nodes())
        std::abort();
    return 0;
}
