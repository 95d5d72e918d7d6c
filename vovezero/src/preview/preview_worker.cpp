/*
 * Starts preview tasks and passes their answers on to the worker's own listeners. Each request
 * becomes a shared task registered by its id, then runs either on the background task queue, if
 * one is set, or on a pool of its own kind. Task signals come back through queued connections, so
 * the registry is touched on the worker's thread only and needs no lock. An answer is passed on
 * only while its id is registered and that entry is not cancelled. Cancelling only sets a flag;
 * the task ends by itself and is then taken out of the registry.
 */
#include "vovezero/preview/preview_worker.h"

#include "preview/preview_cache.h"
#include "preview/preview_task_p.h"
#include "vovezero/common/background_tasks.h"

#include <QDebug>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <utility>

namespace engine::preview {

namespace {

// One thread per kind: previews of a kind run one after another, while a long spectrum does not
// hold up a signal. An idle thread ends after 30000 ms.
struct OwnPools
{
    OwnPools()
    {
        for (QThreadPool* pool : {&signal, &spectrum}) {
            pool->setMaxThreadCount(1);
            pool->setExpiryTimeout(30000);
        }
    }
    QThreadPool signal;
    QThreadPool spectrum;
};

// The standard constructor hands the task to the deleter when it cannot
// allocate the control block, so a failure leaves nothing behind.
std::shared_ptr<preview_task> share(preview_task* task)
{
    // The last share may be dropped on a pool thread, where deleting a QObject that belongs to
    // another thread is not allowed; deleteLater() leaves the deletion to the object's own thread.
    return std::shared_ptr<preview_task>(task, [](preview_task* t) { t->deleteLater(); });
}

// Counts hand-overs to the own pools. The pool's lock already orders a
// runnable's construction before its run; this release/acquire pair only
// makes that order visible to ThreadSanitizer, which cannot see into Qt.
constinit std::atomic<quint64> ownPoolHandOvers{0};

// The own pools' self-deleting runnable, holding a share of its task. Nothing
// may leave a pool thread: a throwing builder ends the request with a warning
// and without an answer, as a failed BackgroundTasks job does.
class OwnPoolRun final : public QRunnable
{
public:
    explicit OwnPoolRun(std::shared_ptr<preview_task> task) : task_(std::move(task))
    {
        ownPoolHandOvers.fetch_add(1, std::memory_order_release);
    }

    void run() override
    {
        ownPoolHandOvers.load(std::memory_order_acquire);
        try {
            // No external flag exists on this path, so only the task's own cancel() can stop it.
            task_->run({});
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[preview] %1 failed: %2")
                                        .arg(task_->requestId(), QString::fromUtf8(e.what()));
            // run() was left before its own finished signal; without this one the entry would stay
            // in the registry.
            emit task_->finished(task_->requestId());
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[preview] %1 failed").arg(task_->requestId());
            emit task_->finished(task_->requestId());
        }
    }

private:
    const std::shared_ptr<preview_task> task_;
};

} // namespace

preview_worker::preview_worker(QObject* parent) : QObject(parent) {}

// Running tasks are not waited for: each pool run or queue job holds its own share, and Qt drops
// queued calls to a destroyed receiver.
preview_worker::~preview_worker()
{
    cancelAll();
}

void preview_worker::requestSignalPreview(const QString& requestId, const QString& filePath,
                                          const QJsonObject& options)
{
    startTask(new preview_task(request_type::signal, requestId, filePath, options));
}

void preview_worker::requestSpectrumPreview(const QString& requestId, const QString& filePath,
                                            const QJsonObject& options)
{
    startTask(new preview_task(request_type::spectrum, requestId, filePath, options));
}

// The entry stays registered until the task finishes, so a second cancel of the same id before
// that also returns true. No answer is sent for a request cancelled here.
bool preview_worker::cancelPreview(const QString& requestId)
{
    const auto it = tasks_.constFind(requestId);
    if (it == tasks_.constEnd())
        return false;
    it.value()->cancel();
    return true;
}

void preview_worker::cancelAll()
{
    for (const auto& task : std::as_const(tasks_))
        task->cancel();
    // With the registry empty, answers already queued find no entry and are dropped.
    tasks_.clear();
}

void preview_worker::clearCache()
{
    previewCache().clear();
}

QJsonObject preview_worker::cancelledAnswer()
{
    return {
        {QStringLiteral("ok"), false},
        {QStringLiteral("errorCode"), QStringLiteral("cancelled")},
        {QStringLiteral("errorMessage"), tr("Подготовка графика отменена.")},
    };
}

QThreadPool* preview_worker::previewThreadPool(request_type type)
{
    // Called before the pools are built: statics are destroyed in reverse order, so a static cache
    // created here outlives the pools, whose destructors wait for tasks that may still use it.
    previewCache();
    static OwnPools pools;
    return type == request_type::spectrum ? &pools.spectrum : &pools.signal;
}

void preview_worker::deliver(request_type type, const QString& requestId, const QJsonObject& response,
                             const QVariant& points)
{
    if (type == request_type::spectrum)
        emit spectrumPreviewReady(requestId, response, points);
    else
        emit signalPreviewReady(requestId, response, points);
}

// Takes ownership of the raw task in its first statement. Registration and connections must
// precede the hand-over, since the task may start and emit at once on another thread.
void preview_worker::startTask(preview_task* task)
{
    const std::shared_ptr<preview_task> owner = share(task);
    const QString id = task->requestId();
    const request_type type = task->type();
    tasks_.insert(id, owner);

    // Checked on delivery, not on emission, so a cancel made while the answer waits in the event
    // queue still suppresses it.
    const auto answer = [this, type](const QString& requestId, const QJsonObject& response,
                                     const QVariant& points) {
        const auto it = tasks_.constFind(requestId);
        if (it != tasks_.constEnd() && !it.value()->isCancelled())
            deliver(type, requestId, response, points);
    };
    // Queued calls to one receiver keep their order, so the answer is handled before the finished
    // signal removes the entry.
    connect(task, &preview_task::signalReady, this, answer, Qt::QueuedConnection);
    connect(task, &preview_task::spectrumReady, this, answer, Qt::QueuedConnection);
    connect(
        task, &preview_task::finished, this,
        [this, task](const QString& requestId) {
            const auto it = tasks_.constFind(requestId);
            // The pointer is compared because an id may have been requested again: the first
            // task's end must leave the second task's entry alone.
            if (it != tasks_.constEnd() && it.value().get() == task)
                tasks_.erase(it);
        },
        Qt::QueuedConnection);

    if (const detail::task_hook hook = detail::taskStarted.load())
        hook(task);

    if (taskQueue_) {
        const QString title =
            type == request_type::spectrum ? tr("Подготовка спектра") : tr("Подготовка временного сигнала");
        taskQueue_->submit(
            title,
            [owner](const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress&) {
                owner->run(cancel);
                // Reads the queue's flag only; a cancel through the worker is seen later through
                // the task itself.
                const bool cancelled = cancel->load();
                return BackgroundTasks::Result{{QStringLiteral("success"), !cancelled},
                                               {QStringLiteral("cancelled"), cancelled}};
            },
            [guard = QPointer<preview_worker>(this), id, owner](const BackgroundTasks::Result& result) {
                // The worker may be gone by the time the queue reports back.
                if (!guard)
                    return;
                // Cancelled from the queue, the task sends no answer of its own, so the requester
                // is told here. After a cancel through the worker none is sent.
                if (result.value(QStringLiteral("cancelled")).toBool() && !owner->isCancelled())
                    guard->deliver(owner->type(), id, cancelledAnswer());
                // Checked again because a listener of the answer just delivered may have destroyed
                // the worker.
                if (guard)
                    guard->tasks_.remove(id);
            },
            5);
        return;
    }

    previewThreadPool(type)->start(new OwnPoolRun(owner), -1);
}

} // namespace engine::preview
