/*
 * Captures what the program logs through Qt and keeps it as a bounded list for views. The handler
 * runs on whichever thread logs, fills a row and posts it to the model's thread, where append()
 * filters it, makes room, inserts it at the front and emits the signals. The model and the earlier
 * handler are held in atomics because logging threads read them while the model's thread sets or
 * clears them. Two per-thread variables carry context into the handler: whether append() is
 * running, and which saved file a message is about.
 */
#include "zel/utils/debuglogmodel.h"

#include <QDateTime>
#include <QDebug>
#include <QJSEngine>
#include <QMetaObject>

namespace zel {

namespace {

std::atomic<DebugLogModel *> s_model = nullptr;
std::atomic<QtMessageHandler> s_previousHandler = nullptr;

// Set while append runs on the model's thread. Per thread: a message logged by a slot of
// rowAppended must not become a row, but a driver thread logging at that moment must not lose
// its message.
thread_local bool t_inAppend = false;

// The file that the message being logged on this thread tells of (logSavedFile); the handler
// runs inside the logging call, on the same thread.
thread_local QString t_savedFile;

// Warnings that only ever say that Qt itself tripped over something the user cannot act on.
bool isDroppedWarning(const QString &text)
{
    static const QLatin1String prefixes[] = {
        QLatin1String("Ignoring sourceSize request for image url that came from grabToImage"),
        QLatin1String("qt.qpa.mime"),
        QLatin1String("QDxgiVSyncService: DXGI Factory is no longer Current"),
        QLatin1String("QPainter::"),
    };
    for (const QLatin1String &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

DebugLogModel::DebugLogModel()
{
    qRegisterMetaType<DebugLogRow *>("zel::DebugLogRow*");
    // instance() hands out the address of a static object, which a script engine's garbage
    // collector must never delete.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    Q_ASSERT(s_model.load() == nullptr && s_previousHandler.load() == nullptr);
    qDebug() << "[debuglogmodel] Installing message handler";
    // Set before the handler is installed, because a handler that finds no model makes no row.
    s_model.store(this);
    s_previousHandler.store(qInstallMessageHandler(&DebugLogModel::messageHandler));
}

DebugLogModel::~DebugLogModel()
{
    qDebug() << "[debuglogmodel] Uninstalling message handler";
    // Cleared before the rows are deleted, so that a handler call starting from here on posts
    // nothing to the dying model.
    s_model.store(nullptr);
    s_previousHandler.store(nullptr);
    qInstallMessageHandler(nullptr);
    for (DebugLogRow *row : m_rows)
        delete row;
    m_rows.clear();
}

// The thread that makes the first call becomes the model's thread, to which the handler queues
// every row.
DebugLogModel *DebugLogModel::instance()
{
    // Destroyed at process exit, which gives Qt's default handler back.
    static DebugLogModel model;
    return &model;
}

void DebugLogModel::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                   const QString &text)
{
    DebugLogModel *model = s_model.load(std::memory_order_acquire);
    const bool passOn = !model || model->m_passThrough.load(std::memory_order_relaxed);
    // This comes before the earlier handler is called, so a dropped warning reaches neither that
    // handler nor the list.
    if (type == QtWarningMsg && isDroppedWarning(text))
        return;
    if (QtMessageHandler previous = s_previousHandler.load(std::memory_order_acquire);
        previous && passOn)
        previous(type, context, text);
    // A message logged by a receiver of rowAppended has been offered to the earlier handler by now
    // but makes no row; otherwise each row could produce the next without end.
    if (!model || t_inAppend)
        return;
    auto *row = new DebugLogRow;
    // Milliseconds become seconds with a fraction: 1500 is stored as 1.5.
    row->time = QDateTime::currentMSecsSinceEpoch() * 0.001;
    row->type = int(type);
    row->text = text;
    // The context's strings may be null, as in builds without message context; fromUtf8 turns null
    // into an empty string.
    row->category = QString::fromUtf8(context.category);
    row->file = QString::fromUtf8(context.file);
    row->line = context.line;
    row->function = QString::fromUtf8(context.function);
    // Copied here because append() runs later, when logSavedFile() has already cleared the
    // variable, and possibly on another thread.
    row->path = t_savedFile;
    // A functor rather than the slot's name: no method lookup per message.
    QMetaObject::invokeMethod(
            model, [model, row] { model->append(row); }, Qt::QueuedConnection);
}

void DebugLogModel::logSavedFile(const QString &text, const QString &path)
{
    t_savedFile = path;
    // The message is sent when the temporary stream is destroyed at the end of this statement, so
    // the handler has read the path before the next line clears it.
    qInfo().noquote() << text;
    t_savedFile.clear();
}

void DebugLogModel::append(DebugLogRow *rowptr)
{
    if (!rowptr)
        return;
    // Rows filtered out here are deleted before they get an id and without any signal, so they
    // leave no gap in the numbering.
    if (!m_logDebug
        && (rowptr->type == QtDebugMsg
            || (rowptr->type == QtWarningMsg && rowptr->text.startsWith(QLatin1String("qrc:/"))))) {
        delete rowptr;
        return;
    }
    t_inAppend = true;
    rowptr->id = m_nextId++;
    // Room is made before the insertion: with a maximum of 1000, message 1001 drops the oldest row
    // and the count stays 1000. With a maximum of 0 the newest row still stays, since an empty
    // list has nothing to evict.
    if (int(m_rows.size()) >= m_maxRows && !m_rows.empty()) {
        const int last = int(m_rows.size()) - 1;
        beginRemoveRows(QModelIndex(), last, last);
        delete m_rows.back();
        m_rows.pop_back();
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.push_front(rowptr);
    endInsertRows();
    // Emitted after the insertion, so a receiver finds the row at index 0.
    emit rowAppended(rowptr);
    if (rowptr->type == QtWarningMsg || rowptr->type == QtCriticalMsg
        || rowptr->type == QtFatalMsg)
        emit warningLogged(rowptr->type);
    if (rowptr->category == QLatin1String("js") || !rowptr->path.isEmpty())
        emit printLogged();
    t_inAppend = false;
}

void DebugLogModel::setMaxRows(int maxRows)
{
    if (m_maxRows == maxRows)
        return;
    m_maxRows = maxRows;
    emit maxRowsChanged();
}

void DebugLogModel::setPassThrough(bool passThrough)
{
    if (m_passThrough.load() == passThrough)
        return;
    m_passThrough.store(passThrough);
    emit passThroughChanged();
}

// Applies to rows appended from now on; debug rows already in the list stay.
void DebugLogModel::setLogDebug(bool logDebug)
{
    if (m_logDebug == logDebug)
        return;
    m_logDebug = logDebug;
    emit logDebugChanged();
}

int DebugLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The pointer stays owned by the model and is valid only until that row is evicted.
const DebugLogRow *DebugLogModel::row(int index) const
{
    return index >= 0 && index < int(m_rows.size()) ? m_rows[size_t(index)] : nullptr;
}

QVariant DebugLogModel::data(const QModelIndex &index, int role) const
{
    const DebugLogRow *r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    switch (role) {
    case DisplayRole:
        return r->text;
    case TimeRole:
        return r->time;
    case TypeRole:
        return r->type;
    case LineRole:
        return r->line;
    case FileRole:
        return r->file;
    case FunctionRole:
        return r->function;
    case CategoryRole:
        return r->category;
    case IdRole:
        return r->id;
    case PathRole:
        return r->path;
    default:
        return {};
    }
}

// Delegates refer to these names as text, so renaming one breaks them without a compile error.
QHash<int, QByteArray> DebugLogModel::roleNames() const
{
    return {
        { DisplayRole, "msg_text" },         { TimeRole, "msg_time" },
        { TypeRole, "msg_type" },            { LineRole, "msg_line" },
        { FileRole, "msg_file" },            { FunctionRole, "msg_function" },
        { CategoryRole, "msg_category" },    { IdRole, "msg_id" },
        { PathRole, "msg_path" },
    };
}

} // namespace zel
