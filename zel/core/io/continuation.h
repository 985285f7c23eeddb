#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

namespace zel {

namespace detail {

    // Runs `function` with the future's result (or without one for QFuture<void>) unless the
    // future was cancelled, failed with an exception or finished without a result.
    template<typename T, typename Function>
    void runWithResult(const QFuture<T> &future, Function &function)
    {
        if (future.isCanceled())
            return;
        if constexpr (std::is_void_v<T>) {
            try {
                QFuture<void>(future).waitForFinished();
            } catch (...) {
                return;
            }
            function();
        } else {
            if (future.resultCount() < 1)
                return;
            T value;
            try {
                value = QFuture<T>(future).result();
            } catch (...) {
                return;
            }
            function(std::move(value));
        }
    }

} // namespace detail

// Calls `function` once with the result of `future` on the thread of `context`, but only while
// `context` lives: at once when the future has already finished and this is the context's
// thread, else from a QFutureWatcher that is a child of the context, so destroying the context
// silences the continuation. A cancelled or failed future (and one that ends without a result)
// never reaches the function. Qt 6.4's then(context, ...) asserts when the context has died
// before the future finishes, which is why this helper exists. Call on the context's thread.
template<typename T, typename Function>
void onFinished(const QFuture<T> &future, QObject *context, Function function)
{
    if (!context)
        return;
    if (future.isFinished() && context->thread() == QThread::currentThread()) {
        detail::runWithResult(future, function);
        return;
    }
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, function = std::move(function)]() mutable {
                         watcher->deleteLater();
                         detail::runWithResult(watcher->future(), function);
                     });
    watcher->setFuture(future);
}

} // namespace zel
