#include "vovezero/common/background_tasks.h"

#include <kvr_core/thread_sanitizer.h>

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <exception>

namespace {

const QString queuedText = QStringLiteral("В очереди");
const QString trackedText = QStringLiteral("Ожидание или выполнение расчёта");
const QString runningText = QStringLiteral("Выполняется");
const QString cancellingText = QStringLiteral("Отмена…");

// The address on which a submitted closure is handed to the pool thread that
// runs it (for ThreadSanitizer only).
[[maybe_unused]] char poolHandOver = 0;

BackgroundTasks::Result cancelledResult()
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("cancelled"), true}};
}

BackgroundTasks::Result failedResult(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

} // namespace

BackgroundTasks::BackgroundTasks(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(2);
    pool_.setExpiryTimeout(30000);
}

BackgroundTasks::~BackgroundTasks()
{
    shutdown();
}

std::shared_ptr<BackgroundTasks::Job> BackgroundTasks::makeJob(const QString& title, const QString& detail)
{
    auto job = std::make_shared<Job>();
    job->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job->title = title;
    job->detail = detail;
    return job;
}

std::shared_ptr<BackgroundTasks::Job> BackgroundTasks::findJob(const QString& id) const
{
    for (const auto& job : jobs_)
        if (job->id == id)
            return job;
    return nullptr;
}

bool BackgroundTasks::removeJob(const Job* job)
{
    for (qsizetype i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].get() == job) {
            jobs_.removeAt(i);
            return true;
        }
    }
    return false;
}

QString BackgroundTasks::submit(const QString& title, Work work, Completion completion, int priority)
{
    if (shuttingDown_)
        return {};
    auto job = makeJob(title, queuedText);
    job->completion = std::move(completion);
    jobs_.append(job);
    emit tasksChanged();
    const QString id = job->id;
    std::function<void()> task = [this, job, id, work = std::move(work)]() mutable {
        KVR_TSAN_ACQUIRE(&poolHandOver);
        run(std::move(job), id, work);
    };
    // The pool queues the closure under its own lock, which ThreadSanitizer
    // cannot see; what the closure holds is published to its pool thread here.
    KVR_TSAN_RELEASE(&poolHandOver);
    pool_.start(std::move(task), priority);
    return id;
}

// Worker thread: touches only the job's atomics; everything else goes back to
// the GUI thread by queued invocations. The job moves into the last of them, so
// it is released on the GUI thread.
void BackgroundTasks::run(std::shared_ptr<Job> job, const QString& id, const Work& work)
{
    job->started.store(true);
    const Progress progress = [this, id, lastPercent = -2,
                               lastText = QString()](int percent, const QString& text) mutable {
        // A repeated text usually shares its buffer with the last one.
        if (percent == lastPercent && text.size() == lastText.size() &&
            (text.constData() == lastText.constData() || text == lastText))
            return;
        lastPercent = percent;
        lastText = text;
        QMetaObject::invokeMethod(
            this, [this, id, percent, text] { report(id, percent, text); }, Qt::QueuedConnection);
    };
    Result result;
    if (job->cancel->load()) {
        result = cancelledResult();
    } else {
        progress(0, runningText);
        try {
            result = work(job->cancel, progress);
        } catch (const std::exception& e) {
            result = failedResult(QString::fromUtf8(e.what()));
        } catch (...) {
            result = failedResult(QStringLiteral("Не удалось завершить операцию."));
        }
    }
    QMetaObject::invokeMethod(
        this, [this, job = std::move(job), result = std::move(result)] { finish(job, result); },
        Qt::QueuedConnection);
}

void BackgroundTasks::report(const QString& id, int percent, const QString& detail)
{
    if (shuttingDown_)
        return;
    const auto job = findJob(id);
    if (!job)
        return;
    job->progress = percent;
    job->detail = detail;
    emit tasksChanged();
}

void BackgroundTasks::finish(const std::shared_ptr<Job>& job, const Result& result)
{
    if (shuttingDown_ || job->finished)
        return;
    job->finished = true;
    removeJob(job.get());
    emit tasksChanged();
    if (job->completion)
        job->completion(result);
}

void BackgroundTasks::cancel(const QString& id)
{
    const auto job = findJob(id);
    if (!job)
        return;
    job->cancel->store(true);
    if (job->cancelCallback) {
        job->cancelCallback();
    } else if (!job->started.load()) {
        // A queued job's caller hears of the cancel without waiting for a free
        // thread; the pool later skips its work and its own completion is dropped.
        QTimer::singleShot(0, this, [this, job] { finish(job, cancelledResult()); });
    }
    job->detail = cancellingText;
    emit tasksChanged();
}

void BackgroundTasks::trackFuture(const QString& title, QFutureWatcherBase* watcher,
                                  std::function<void()> cancel)
{
    auto job = makeJob(title, trackedText);
    if (cancel) {
        job->cancelCallback = std::move(cancel);
    } else {
        job->cancelCallback = [guarded = QPointer<QFutureWatcherBase>(watcher)] {
            if (guarded)
                guarded->cancel();
        };
    }
    jobs_.append(job);
    const QString id = job->id;
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
            [this, id](int value) { report(id, value, runningText); });
    // A watcher destroyed before it reported finished() takes its job along too,
    // or the list would never empty again.
    const auto leave = [this, weak = std::weak_ptr<Job>(job)] {
        const auto listed = weak.lock();
        if (listed && removeJob(listed.get()))
            emit tasksChanged();
    };
    connect(watcher, &QFutureWatcherBase::finished, this, leave);
    connect(watcher, &QObject::destroyed, this, leave);
    emit tasksChanged();
}

void BackgroundTasks::shutdown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    // A cancel callback may delete its watcher, which edits the list.
    const auto listed = jobs_;
    for (const auto& job : listed) {
        job->cancel->store(true);
        if (job->cancelCallback)
            job->cancelCallback();
    }
    pool_.waitForDone();
}

QList<QVariant> BackgroundTasks::tasks() const
{
    QList<QVariant> list;
    list.reserve(jobs_.size());
    for (const auto& job : jobs_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), job->id},
            {QStringLiteral("title"), job->title},
            {QStringLiteral("detail"), job->detail},
            {QStringLiteral("progress"), job->progress},
            {QStringLiteral("cancelling"), job->cancel->load()},
        });
    }
    return list;
}
