#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace zel {

// The outcome of one device I/O request: an empty error text means success. Drivers may carry
// a number of their own in `code`.
struct ZEL_CORE_EXPORT IoResult
{
    IoResult() = default;
    explicit IoResult(qint64 code)
        : code(code)
    {
    }
    explicit IoResult(const QString &error)
        : error(error)
    {
    }
    virtual ~IoResult();

    // Joins the errors of several requests into one text, separated by " / ".
    void addError(const QString &text);

    QString error;
    qint64 code = 0;
};

// The receiver of the outcome of one device I/O request. The device calls complete() exactly
// once per request, possibly before the request call returns; complete() may delete the
// collector, so the device never touches it afterwards. GUI thread only.
class ZEL_CORE_EXPORT IoCollector
{
public:
    virtual void complete(const IoResult &result) = 0;
    virtual ~IoCollector();
};

// A collector that one owner reuses for many requests: the owner holds one reference and takes
// one more for each request it issues on it; each completion gives one back (release()), and
// the collector deletes itself when the last is gone, so it outlives an owner that goes away
// while requests are outstanding.
class ZEL_CORE_EXPORT IoCollectorRefCounted : public IoCollector
{
public:
    void addRef() { ++m_refCount; }
    // Gives one reference back; deletes the collector when it was the last.
    void release()
    {
        if (--m_refCount == 0)
            delete this;
    }
    qint32 refCount() const { return m_refCount; }

private:
    qint32 m_refCount = 1;
};

class IoCallList;

// The collector of a caller's calls to one device, known to the device while any is in flight:
// the caller counts each call on the device's IoCallList before issuing it (the first puts the
// collector on the list), and each complete() counts one off again (the last takes it off)
// before the subclass hears the outcome in finish(). Several calls may share one collector, as
// the single reads of one request do. A device that goes away finishes each call still counted
// with an error (orphaned() is then true), so no caller waits for good on a device that no
// longer exists; afterwards nothing completes them. A collector that is on no list completes
// like any other. GUI thread only.
class ZEL_CORE_EXPORT IoCall : public IoCollector
{
public:
    IoCall() = default;
    IoCall(const IoCall &) = delete;
    IoCall &operator=(const IoCall &) = delete;

    ~IoCall() override { unlink(); }

    void complete(const IoResult &result) final
    {
        if (m_inFlight != 0 && --m_inFlight == 0)
            unlink();
        finish(result);
    }

    // Calls counted and not completed yet.
    int inFlight() const { return m_inFlight; }
    // Whether the last outcome came from the device going away rather than from the driver.
    bool orphaned() const { return m_orphaned; }

protected:
    virtual void finish(const IoResult &result) = 0;

private:
    friend class IoCallList;
    inline void unlink();

    IoCallList *m_list = nullptr;
    IoCall *m_previous = nullptr;
    IoCall *m_next = nullptr;
    int m_inFlight = 0;
    bool m_orphaned = false;
};

// The calls in flight of one device (see IoCall); counting a call on and off is constant time.
class ZEL_CORE_EXPORT IoCallList
{
public:
    IoCallList() = default;
    IoCallList(const IoCallList &) = delete;
    IoCallList &operator=(const IoCallList &) = delete;
    // Takes off what is still listed; their completions then reach no list.
    ~IoCallList();

    // Counts one more call in flight on `call`, which is on no other list.
    inline void track(IoCall *call);
    bool isEmpty() const { return m_first == nullptr; }
    // Calls in flight, over all listed collectors.
    qsizetype count() const;

    // Finishes every call in flight with `error`, calls counted meanwhile too, each one once.
    void failAll(const QString &error);

private:
    friend class IoCall;
    IoCall *m_first = nullptr;
    IoCall *m_last = nullptr;
};

// Inline: every read of a poll cycle passes here.
void IoCall::unlink()
{
    if (!m_list)
        return;
    (m_previous ? m_previous->m_next : m_list->m_first) = m_next;
    (m_next ? m_next->m_previous : m_list->m_last) = m_previous;
    m_list = nullptr;
    m_previous = nullptr;
    m_next = nullptr;
}

void IoCallList::track(IoCall *call)
{
    Q_ASSERT_X(!call->m_list || call->m_list == this, "zel::IoCallList::track",
               "call listed by another device");
    if (call->m_inFlight++ != 0)
        return;
    call->m_orphaned = false;
    call->m_list = this;
    call->m_previous = m_last;
    call->m_next = nullptr;
    (m_last ? m_last->m_next : m_first) = call;
    m_last = call;
}

// A one-shot collector that runs a callback while its context object lives, and deletes
// itself on completion in every case. Created with create(); whoever receives it completes it.
class ZEL_CORE_EXPORT IoContinuation final : public IoCollector
{
public:
    using Callback = std::function<void(const IoResult &)>;

    static IoContinuation *create(QObject *context, Callback &&callback);
    static IoContinuation *create(QObject *context, const Callback &callback);

    void complete(const IoResult &result) override;

private:
    IoContinuation(QObject *context, Callback callback);

    QPointer<QObject> m_context;
    Callback m_callback;
};

// The shared collector for requests whose outcome nobody waits for.
class ZEL_CORE_EXPORT IoDontCare final : public IoCollector
{
public:
    static IoDontCare *instance();
    void complete(const IoResult &result) override;

private:
    IoDontCare() = default;
};

} // namespace zel
