#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace zel {

// The outcome of one device I/O request: an empty error text means success. Drivers may carry
// a number of their own in `code`.
struct IoResult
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
class IoCollector
{
public:
    virtual void complete(const IoResult &result) = 0;
    virtual ~IoCollector();
};

// A collector that one owner reuses for many requests: the owner holds one reference and takes
// one more for each request it issues on it; each completion gives one back (release()), and
// the collector deletes itself when the last is gone, so it outlives an owner that goes away
// while requests are outstanding.
class IoCollectorRefCounted : public IoCollector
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

// A one-shot collector that runs a callback while its context object lives, and deletes
// itself on completion in every case. Created with create(); whoever receives it completes it.
class IoContinuation final : public IoCollector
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
class IoDontCare final : public IoCollector
{
public:
    static IoDontCare *instance();
    void complete(const IoResult &result) override;

private:
    IoDontCare() = default;
};

} // namespace zel
