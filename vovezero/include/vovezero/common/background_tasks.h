#pragma once

// The program's one shared queue for work that must not run on the GUI thread:
// a pool of two threads and the list of jobs that are queued, running or
// waited for, which the UI shows (`tasks`) and marks as busy (`busy`).
//
// Two ways in:
// - submit() runs a work function on a pool thread with the job's cancel flag
//   and a progress callback; its result map comes back to the completion
//   callback on the GUI thread, at most once.
// - trackFuture() lists a future that the caller started on threadPool() and
//   watches, so that it shows with its progress and can be cancelled.
//
// Threads. The object, its list and every field of a job belong to the GUI
// thread, except the job's cancel flag and started flag, which are atomics
// because the worker touches them too. A worker hands back progress and results
// only through queued invocations on this object. The progress callback is
// called from the thread that runs the work function.
//
// Cancellation is a request: a queued job is finished at once with
// {"success": false, "cancelled": true} on the next event-loop turn and its work
// is never called; a running job only sees its flag and decides itself.
// shutdown() (also run by the destructor) cancels every listed job, refuses new
// submits, waits for the pool and drops every later completion and report.

#include <QFutureWatcherBase>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class BackgroundTasks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QVariant> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY tasksChanged)

public:
    using Result = QMap<QString, QVariant>;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    using Progress = std::function<void(int percent, const QString& text)>;
    using Work = std::function<Result(const CancelFlag& cancel, const Progress& progress)>;
    using Completion = std::function<void(const Result& result)>;

    struct Job
    {
        QString id; // UUID without braces
        QString title;
        QString detail; // "В очереди", "Ожидание или выполнение расчёта", progress text, "Отмена…"
        qint32 progress = -1;
        CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
        std::atomic<bool> started{false};     // set by the worker; never for tracked futures
        bool finished = false;                // the completion was delivered
        Completion completion;                // submitted jobs; may be empty
        std::function<void()> cancelCallback; // tracked futures
    };

    explicit BackgroundTasks(QObject* parent = nullptr);
    ~BackgroundTasks() override;

    // Answers the job's id, or an empty id after shutdown(), when nothing is queued.
    QString submit(const QString& title, Work work, Completion completion = {}, int priority = 0);

    // The watcher belongs to the caller and must be alive now. With an empty
    // cancel callback, cancelling calls the watcher's cancel() while it exists.
    void trackFuture(const QString& title, QFutureWatcherBase* watcher, std::function<void()> cancel = {});

    // Requests cancellation of the listed job with that id; unknown ids do nothing.
    Q_INVOKABLE void cancel(const QString& id);

    void shutdown();

    // For controllers that run their own futures here and list them with trackFuture().
    QThreadPool* threadPool() { return &pool_; }

    QList<QVariant> tasks() const;
    bool busy() const { return !jobs_.empty(); }

signals:
    void tasksChanged();

private:
    std::shared_ptr<Job> makeJob(const QString& title, const QString& detail);
    std::shared_ptr<Job> findJob(const QString& id) const;
    bool removeJob(const Job* job);
    void report(const QString& id, int percent, const QString& detail);
    void finish(const std::shared_ptr<Job>& job, const Result& result);
    void run(std::shared_ptr<Job> job, const QString& id, const Work& work);

    QThreadPool pool_;
    QList<std::shared_ptr<Job>> jobs_;
    bool shuttingDown_ = false;
};
