#pragma once

#include "kvr_core/thread_sanitizer.h"

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

// Runs a function once on a pool thread and hands its result back through a
// future, as QtConcurrent::run does. The task is made on the starting thread
// and run on a pool thread, ordered by the pool's own lock, which the thread
// sanitizer cannot see; the start releases the task and the run acquires it,
// so the sanitizer still checks every access of the function itself. A task
// the pool drops before it runs ends its future cancelled, without a result.
template <typename Result, typename Function>
class PoolTask final : public QRunnable
{
public:
    static QFuture<Result> start(QThreadPool* pool, Function function, int priority = 0)
    {
        auto* task = new PoolTask(std::move(function));
        QFuture<Result> future = task->m_promise.future();
        task->m_promise.start();
        KVR_TSAN_RELEASE(task);
        pool->start(task, priority);
        return future;
    }

    void run() override
    {
        KVR_TSAN_ACQUIRE(this);
        if (!m_promise.isCanceled())
            m_promise.addResult(m_function());
        m_promise.finish();
    }

private:
    explicit PoolTask(Function function) : m_function(std::move(function)) {}

    QPromise<Result> m_promise;
    Function m_function;
};
