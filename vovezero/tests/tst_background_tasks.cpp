// The task pool: order, cancellation, progress, failures, shutdown and the
// tracked futures, with gates that hold jobs on their threads.
#include "vovezero/common/background_tasks.h"

#include <kvr_core/thread_sanitizer.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMutex>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <stdexcept>
#include <thread>

using Result = BackgroundTasks::Result;

namespace {

// Bounds the semaphore waits on both sides: a lost hand-over shows up as a failed check in the
// test or as a job that goes on by itself, not as a hang.
constexpr int gateTimeoutMs = 10000;

// Holds a job on its thread until released; counts entries into the work.
// Qt's semaphores are invisible to the thread sanitizer: each hand-over is
// marked, so that what a job wrote before entering is seen as written before
// whatever the test does once it has seen the job enter, and back.
struct Gate
{
    // Permits flow in opposite directions: a job gives `entered` and the test takes it, the test
    // gives `released` and a job takes it. Permits are counted, so a release made before the job
    // starts waiting is not lost.
    QSemaphore entered;
    QSemaphore released;
    // Atomic because pool threads raise it and the test thread reads it. Only jobs made by work()
    // count; one that calls enter() itself does not.
    std::atomic<int> calls{0};

    bool waitEntered(int n = 1)
    {
        // Takes n permits together, so it succeeds once n entries have been made and not yet
        // consumed.
        const bool ok = entered.tryAcquire(n, gateTimeoutMs);
        KVR_TSAN_ACQUIRE(&entered);
        return ok;
    }
    void enter()
    {
        // The mark comes before the release, since the waiting thread may run as soon as the
        // permit is there and its acquire mark has to find this one.
        KVR_TSAN_RELEASE(&entered);
        entered.release();
    }
    void release(int n = 1)
    {
        KVR_TSAN_RELEASE(&released);
        released.release(n);
    }
    void waitReleased()
    {
        // The result is ignored on purpose of the bound: after the timeout the job simply
        // continues, which frees its pool thread.
        released.tryAcquire(1, gateTimeoutMs);
        KVR_TSAN_ACQUIRE(&released);
    }

    BackgroundTasks::Work work(Result result = {{"success", true}})
    {
        // The job keeps a pointer to the gate. Gates are declared after the pool and so die before
        // it, which means a test must see the job finished before it returns.
        return [this, result](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress&) {
            ++calls;
            enter();
            waitReleased();
            return result;
        };
    }
};

// Collects the completions of one job.
struct Completions
{
    // The two lists grow together, so the same index gives a result and the thread it was
    // delivered on. They have no lock and rely on completions arriving on the test's thread.
    QList<Result> results;
    QList<QThread*> threads;

    BackgroundTasks::Completion callback()
    {
        return [this](const Result& r) {
            results.append(r);
            threads.append(QThread::currentThread());
        };
    }
};

// Looks a job up in the current list. A job that is not listed gives an empty map, whose
// "progress" would read as 0, so absence has to be tested with isEmpty().
QVariantMap entry(const BackgroundTasks& tasks, const QString& id)
{
    for (const QVariant& v : tasks.tasks())
        if (v.toMap().value("id").toString() == id)
            return v.toMap();
    return {};
}

// What the completion receives for a job cancelled before it started. A job cancelled while
// running delivers whatever its own work returns.
const Result cancelled = {{"success", false}, {"cancelled", true}};

} // namespace

// Each test makes its own BackgroundTasks, so no list or shutdown state carries over. Reports and
// completions from the pool reach the list through the event loop, which the QTRY_ macros and
// qWait() run; a plain check straight after a call therefore shows what that call did
// synchronously.
class tst_background_tasks : public QObject
{
    Q_OBJECT

private slots:
    void submitRunsOnPoolAndCompletesOnGuiThread()
    {
        BackgroundTasks tasks;
        Gate gate;
        Completions done;
        // The job writes these two plain variables before its first gate.enter(), and the test
        // reads them after the hand-over.
        QThread* workThread = nullptr;
        BackgroundTasks::CancelFlag seenFlag;
        const QString id = tasks.submit(
            "Чтение",
            [&](const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress& progress) {
                workThread = QThread::currentThread();
                seenFlag = cancel;
                // The same gate is passed twice, before and after the progress report, so the test
                // can look at the list in each state while the job stands still.
                gate.enter();
                gate.waitReleased();
                progress(50, "Половина");
                gate.enter();
                gate.waitReleased();
                return Result{{"success", true}, {"value", 42}};
            },
            done.callback());
        // The id is a valid uuid written without braces.
        QVERIFY(!QUuid::fromString(id).isNull());
        QVERIFY(!id.startsWith('{'));
        // The job is listed as soon as submit() returns, before the event loop has run.
        QVERIFY(tasks.busy());
        QCOMPARE(entry(tasks, id).value("title").toString(), QStringLiteral("Чтение"));

        QVERIFY(gate.waitEntered());
        // Entering the work does not mean the list already shows it: the start report still has to
        // be handled on this thread, hence the retry.
        QTRY_COMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Выполняется"));
        QCOMPARE(entry(tasks, id).value("progress").toInt(), 0);
        QCOMPARE(entry(tasks, id).value("cancelling").toBool(), false);
        gate.release();
        QVERIFY(gate.waitEntered());
        QTRY_COMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Половина"));
        QCOMPARE(entry(tasks, id).value("progress").toInt(), 50);
        gate.release();

        QTRY_COMPARE(done.results.size(), 1);
        QCOMPARE(done.results[0], (Result{{"success", true}, {"value", 42}}));
        QCOMPARE(done.threads[0], QThread::currentThread());
        QVERIFY(workThread != QThread::currentThread());
        // The copy of the flag stays readable after the job has left the list, and an ordinary
        // finish does not raise it.
        QVERIFY(seenFlag && !seenFlag->load());
        QVERIFY(!tasks.busy());
        QVERIFY(tasks.tasks().isEmpty());
        // Other tests depend on this limit of two: two gated jobs occupy the whole pool, and
        // whatever comes next stays queued.
        QCOMPARE(tasks.threadPool()->maxThreadCount(), 2);
        QCOMPARE(tasks.threadPool()->expiryTimeout(), 30000);
    }

    // With both threads held, queued jobs wait as listed and then start by
    // priority, in arrival order within one priority.
    void queuedJobsStartByPriority()
    {
        BackgroundTasks tasks;
        Gate first, second;
        tasks.submit("first", first.work());
        tasks.submit("second", second.work());
        QVERIFY(first.waitEntered());
        QVERIFY(second.waitEntered());

        QMutex mutex;
        QStringList order;
        const auto recording = [&](const QString& name) {
            // The name is captured by value because the job runs after this call has returned; the
            // mutex and the list are shared by reference.
            return [&, name](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress&) {
                QMutexLocker lock(&mutex);
                order.append(name);
                return Result{{"success", true}};
            };
        };
        // Submitted in mixed order so that arrival order alone would fail. By priority they sort
        // to 10 exchange, 5 preview 1, 5 preview 2, 0 read, -5 draft, -10 cache.
        const QList<std::pair<QString, int>> queued = {{"draft", -5},  {"preview 1", 5}, {"read", 0},
                                                       {"cache", -10}, {"preview 2", 5}, {"exchange", 10}};
        QStringList ids;
        for (const auto& [name, priority] : queued)
            ids.append(tasks.submit(name, recording(name), {}, priority));
        // Two held jobs and six queued ones.
        QCOMPARE(tasks.tasks().size(), 8);
        for (const QString& id : ids) {
            // -1 means not started; the value becomes 0 with the pool's start report.
            QCOMPARE(entry(tasks, id).value("progress").toInt(), -1);
            QCOMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("В очереди"));
        }

        // One thread serves the queue alone, so starts are in queue order.
        first.release();
        // Down from eight to one: "first" and the six queued jobs are finished. Releasing "second"
        // any earlier would let two threads take jobs side by side, and the recorded order would
        // no longer be certain.
        QTRY_COMPARE(tasks.tasks().size(), 1);
        second.release();
        QTRY_VERIFY(!tasks.busy());
        QCOMPARE(order, (QStringList{"exchange", "preview 1", "preview 2", "read", "draft", "cache"}));
    }

    // Covers the two halves of cancelling a job that has not started: its completion comes soon
    // through the event loop, while the pool still holds the entry and must skip it later.
    void cancelQueuedJob()
    {
        BackgroundTasks tasks;
        Gate a, b, queued;
        tasks.submit("a", a.work());
        tasks.submit("b", b.work());
        QVERIFY(a.waitEntered());
        QVERIFY(b.waitEntered());
        Completions done;
        const QString id = tasks.submit("queued", queued.work(), done.callback());
        // Made after the submissions, so it counts the signal of cancel() alone.
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);

        tasks.cancel(id);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Отмена…"));
        QCOMPARE(entry(tasks, id).value("cancelling").toBool(), true);
        QVERIFY(done.results.isEmpty()); // not from inside cancel()

        QTRY_COMPARE(done.results.size(), 1);
        QCOMPARE(done.results[0], cancelled);
        // The job is off the list although both threads are still held, so its removal does not
        // wait for the pool; the two running jobs remain.
        QVERIFY(entry(tasks, id).isEmpty());
        QCOMPARE(tasks.tasks().size(), 2);

        // The pool reaches the job later: no work, no second completion.
        a.release();
        b.release();
        // The pool is done only after it has also taken the cancelled job from its queue, which is
        // the moment a wrong run of the work would happen.
        QVERIFY(tasks.threadPool()->waitForDone(gateTimeoutMs));
        QTRY_VERIFY(!tasks.busy());
        // Gives anything posted meanwhile the chance to arrive; without it a second completion
        // could go unnoticed.
        QTest::qWait(20);
        QCOMPARE(done.results.size(), 1);
        QCOMPARE(queued.calls.load(), 0);
    }

    // Cancelling a running job is cooperative: cancel() raises the flag and marks the entry, and
    // the job decides when to stop and what to return.
    void cancelRunningJob()
    {
        BackgroundTasks tasks;
        Gate gate;
        Completions done;
        const QString id = tasks.submit(
            "running",
            [&](const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress& progress) {
                gate.enter();
                while (!cancel->load())
                    QThread::msleep(1);
                // Reports once more after seeing the flag, then blocks, so the text can be
                // observed before the completion removes the entry.
                progress(90, "Останавливается");
                gate.waitReleased();
                return Result{{"success", false}, {"stoppedAt", 90}};
            },
            done.callback());
        QVERIFY(gate.waitEntered());
        // Progress turns from -1 to 0 when the start report has been handled. Waiting for it keeps
        // that report from arriving after cancel() and replacing the cancelling text.
        QTRY_COMPARE(entry(tasks, id).value("progress").toInt(), 0);

        tasks.cancel(id);
        QCOMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Отмена…"));
        QCOMPARE(entry(tasks, id).value("cancelling").toBool(), true);
        // A later report overwrites the text; the job stays marked as cancelling.
        QTRY_COMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Останавливается"));
        QCOMPARE(entry(tasks, id).value("cancelling").toBool(), true);
        QVERIFY(done.results.isEmpty());

        gate.release();
        QTRY_COMPARE(done.results.size(), 1);
        // The work's own result is passed on unchanged, without a "cancelled" key.
        QCOMPARE(done.results[0], (Result{{"success", false}, {"stoppedAt", 90}}));
        QTest::qWait(20);
        QCOMPARE(done.results.size(), 1);
    }

    void cancelUnknownIdChangesNothing()
    {
        BackgroundTasks tasks;
        Gate gate;
        const QString id = tasks.submit("job", gate.work());
        QVERIFY(gate.waitEntered());
        // The start report must be in before the snapshot, or its late arrival would change the
        // list and be counted by the spy.
        QTRY_COMPARE(entry(tasks, id).value("progress").toInt(), 0);
        const QList<QVariant> before = tasks.tasks();
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);
        tasks.cancel("00000000-0000-0000-0000-000000000000");
        // An empty id is what submit() returns after a shutdown, so passing it on to cancel() must
        // have no effect.
        tasks.cancel(QString());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(tasks.tasks(), before);
        gate.release();
        QTRY_VERIFY(!tasks.busy());
    }

    void failures_data()
    {
        // `kind` picks the exception thrown in failures(), with 4 standing for a null work. Kinds
        // 2 and 3 throw types that are not standard exceptions, so there is no what() to show and
        // a general message is expected.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("standard exception, UTF-8 text") << 0 << QStringLiteral("Файл повреждён: 10 %");
        QTest::newRow("standard library exception") << 1 << QStringLiteral("std::bad_alloc");
        QTest::newRow("integer thrown") << 2 << QStringLiteral("Не удалось завершить операцию.");
        QTest::newRow("text thrown") << 3 << QStringLiteral("Не удалось завершить операцию.");
        QTest::newRow("empty work function") << 4 << QStringLiteral("bad_function_call");
    }

    // An exception on a pool thread has to become an ordinary failed result, and the job must
    // still leave the list.
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        BackgroundTasks tasks;
        Completions done;
        BackgroundTasks::Work work = [kind](const BackgroundTasks::CancelFlag&,
                                            const BackgroundTasks::Progress&) -> Result {
            switch (kind) {
            case 0:
                throw std::runtime_error("Файл повреждён: 10 %");
            case 1:
                throw std::bad_alloc();
            case 2:
                throw 42;
            default:
                throw QStringLiteral("text");
            }
        };
        // Calling an empty function object throws a standard exception itself, so this case ends
        // like a throwing work.
        if (kind == 4)
            work = nullptr;
        tasks.submit("failing", work, done.callback());
        QTRY_COMPARE(done.results.size(), 1);
        QCOMPARE(done.results[0].value("success"), QVariant(false));
        // Looks for the text inside the message because the wording of library exceptions may have
        // more around it, such as a namespace prefix.
        QVERIFY2(done.results[0].value("error").toString().contains(error),
                 qPrintable(done.results[0].value("error").toString()));
        // Just "success" and "error": a failure is not marked as cancelled.
        QCOMPARE(done.results[0].size(), 2);
        QVERIFY(!tasks.busy());
    }

    // Each row: the (percent, text) calls of the work; a change of the list is
    // signalled for the submit, for each call that differs from the previous
    // one (the first is the pool's own (0, "Выполняется")), and for the finish.
    void progressRepeats_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("signalCount");
        QTest::newRow("no calls") << QStringList{} << 3;
        QTest::newRow("same pair twice") << QStringList{"10:a", "10:a"} << 4;
        QTest::newRow("same pair many times") << QStringList{"10:a", "10:a", "10:a", "10:a"} << 4;
        QTest::newRow("percent changes") << QStringList{"10:a", "20:a", "20:a"} << 5;
        // One signal each for submit and start, then a, b and a again count while the repeated b
        // does not, then one for the finish: 1 + 1 + 3 + 1 = 6.
        QTest::newRow("text changes") << QStringList{"10:a", "10:b", "10:b", "10:a"} << 6;
        QTest::newRow("repeats the pool's start") << QStringList{"0:Выполняется", "0:Выполняется"} << 3;
        // Only the directly preceding pair matters, so returning to 1:x is a change although it
        // was reported before.
        QTest::newRow("back to a pair") << QStringList{"1:x", "2:x", "1:x"} << 6;
    }

    void progressRepeats()
    {
        QFETCH(QStringList, calls);
        QFETCH(int, signalCount);
        BackgroundTasks tasks;
        // Created before submit() so that the signal of the submit itself is counted.
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);
        Completions done;
        tasks.submit(
            "progress",
            [calls](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress& progress) {
                // Splits at the first colon only: "10:a" gives 10 and "a", and any further colon
                // would stay in the text.
                for (const QString& call : calls)
                    progress(call.section(':', 0, 0).toInt(), call.section(':', 1));
                return Result{{"success", true}};
            },
            done.callback());
        QTRY_COMPARE(done.results.size(), 1);
        // Lets a surplus signal arrive, so the count is checked from above as well as from below.
        QTest::qWait(10);
        QCOMPARE(changed.size(), signalCount);
    }

    // busy follows the list at every change, and turns false exactly when the
    // last job leaves it.
    void busyFollowsTheList()
    {
        BackgroundTasks tasks;
        QList<std::pair<bool, qsizetype>> seen;
        // Runs directly inside the signal on the same thread, so it captures both values exactly
        // as a listener would find them at that moment.
        connect(&tasks, &BackgroundTasks::tasksChanged, this, [&] {
            seen.append({tasks.busy(), tasks.tasks().size()});
        });
        QVERIFY(!tasks.busy());
        Gate a, b;
        tasks.submit("a", a.work());
        tasks.submit("b", b.work());
        QFutureWatcher<void> watcher;
        QSemaphore futureGate;
        // Started in the same pool with both threads held, so it can begin only when a thread
        // becomes free.
        watcher.setFuture(
            QtConcurrent::run(tasks.threadPool(), [&] { futureGate.tryAcquire(1, gateTimeoutMs); }));
        tasks.trackFuture("future", &watcher); // queued behind the two
        QVERIFY(tasks.busy());

        // The jobs are let go one at a time, so the list passes through 3, 2, 1 and 0 entries; the
        // thread freed here takes the future.
        a.release();
        QTRY_COMPARE(tasks.tasks().size(), 2);
        QVERIFY(tasks.busy());
        futureGate.release();
        QTRY_COMPARE(tasks.tasks().size(), 1);
        QVERIFY(tasks.busy());
        b.release();
        QTRY_VERIFY(!tasks.busy());
        // Would catch a signal sent before busy and the list agree, which a check of the final
        // state alone would miss.
        for (const auto& [busy, size] : seen)
            QCOMPARE(busy, size > 0);
        QCOMPARE(seen.last(), (std::pair<bool, qsizetype>{false, 0}));
    }

    // A submit after shutdown is refused: the empty id is the only notice, since the completion is
    // not called. Code that waits for a completion must therefore look at the id.
    void submitAfterShutdown()
    {
        BackgroundTasks tasks;
        tasks.shutdown();
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);
        Gate gate;
        Completions done;
        QCOMPARE(tasks.submit("late", gate.work(), done.callback()), QString());
        QVERIFY(tasks.tasks().isEmpty());
        QVERIFY(!tasks.busy());
        QCOMPARE(changed.size(), 0);
        // Confirms that nothing was handed to the pool, before the call counter is read.
        QVERIFY(tasks.threadPool()->waitForDone(gateTimeoutMs));
        QTest::qWait(10);
        QCOMPARE(gate.calls.load(), 0);
        QVERIFY(done.results.isEmpty());
        tasks.shutdown(); // a second call does nothing
    }

    // shutdown() raises every flag, waits for the running job and drops what
    // arrives afterwards; a queued job is skipped.
    void shutdownWaitsAndDropsLateResults()
    {
        BackgroundTasks tasks;
        Gate a, b, queued;
        std::atomic<bool> flagSeenAtEnd{false};
        std::atomic<bool> workEnded{false};
        BackgroundTasks::CancelFlag flagOfA;
        Completions doneA, doneQueued;
        const QString idA = tasks.submit(
            "a",
            [&](const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress& progress) {
                // Written before a.enter(), so the releasing thread, started after the test has
                // seen the entry, can read it.
                flagOfA = cancel;
                a.enter();
                a.waitReleased();
                progress(99, "late");
                flagSeenAtEnd = cancel->load();
                workEnded = true;
                return Result{{"success", true}};
            },
            doneA.callback());
        tasks.submit("b", b.work());
        // Both threads are held by a and b, so this one is still waiting when shutdown() comes.
        tasks.submit("queued", queued.work(), doneQueued.callback());
        QVERIFY(a.waitEntered());
        QVERIFY(b.waitEntered());
        // The start report must be in the list now: whatever arrives after shutdown() is dropped,
        // and the value would then stay at -1 instead of the 0 expected below.
        QTRY_COMPARE(entry(tasks, idA).value("progress").toInt(), 0);
        int trackedCancels = 0;
        // No future is set on this watcher; it is there to show that shutdown() also calls the
        // cancel callbacks of tracked jobs.
        QFutureWatcher<void> watcher;
        tasks.trackFuture("tracked", &watcher, [&] { ++trackedCancels; });

        // Releases the jobs only once shutdown() has raised the flag (however
        // late the main thread gets there) and has been waiting a while.
        std::thread releaser([&] {
            // Gives up after the timeout if the flag never rises, so the jobs are released and the
            // test fails at its checks.
            QElapsedTimer raised;
            raised.start();
            while (!flagOfA->load() && raised.elapsed() < gateTimeoutMs)
                QThread::msleep(1);
            // Makes an early return of shutdown() visible: the work is held for this long after
            // the flag is raised, so workEnded is false if nobody waited.
            QThread::msleep(100);
            a.release();
            b.release();
        });
        // Blocks this thread until the running jobs end, which is why another thread has to
        // release them.
        tasks.shutdown();
        releaser.join();
        QVERIFY(workEnded.load());
        QVERIFY(flagSeenAtEnd.load());
        QCOMPARE(trackedCancels, 1);
        QCOMPARE(queued.calls.load(), 0);

        QTest::qWait(20);
        QVERIFY(doneA.results.isEmpty());
        QVERIFY(doneQueued.results.isEmpty());
        // The report of 99 was made after shutdown() began and must not reach the list.
        QCOMPARE(entry(tasks, idA).value("progress").toInt(), 0);
        // The jobs a, b and queued, and the tracked future.
        QCOMPARE(tasks.tasks().size(), 4); // the list is kept as it was
    }

    // Follows a future that the pool did not submit itself: its progress and its end are learnt
    // from the watcher, through the event loop.
    void trackedFuture()
    {
        BackgroundTasks tasks;
        QSemaphore step, reached;
        QFutureWatcher<void> watcher;
        watcher.setFuture(QtConcurrent::run(tasks.threadPool(), [&](QPromise<void>& promise) {
            // With the range 0 to 100 the value 40 reads directly as 40 percent.
            promise.setProgressRange(0, 100);
            // `step` holds the future before its first progress value, so the untouched entry can
            // be checked first.
            step.tryAcquire(1, gateTimeoutMs);
            promise.setProgressValue(40);
            reached.release();
            // Polls about once a millisecond and ends on cancellation or on another permit. The
            // test gives no second permit, so it is the cancel below that ends it.
            while (!promise.isCanceled() && !step.tryAcquire(1, 1)) {
            }
        }));
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);
        tasks.trackFuture("Расчёт", &watcher);
        QCOMPARE(changed.size(), 1);
        // This is the one job in the list, so its id can be taken from the first entry.
        const QString id = tasks.tasks().value(0).toMap().value("id").toString();
        QVERIFY(!QUuid::fromString(id).isNull());
        QVariantMap listed = entry(tasks, id);
        QCOMPARE(listed.value("title").toString(), QStringLiteral("Расчёт"));
        QCOMPARE(listed.value("detail").toString(), QStringLiteral("Ожидание или выполнение расчёта"));
        // Before any progress arrives the entry does not claim that the future has started, so the
        // text covers both waiting and running.
        QCOMPARE(listed.value("progress").toInt(), -1);

        step.release();
        QVERIFY(reached.tryAcquire(1, gateTimeoutMs));
        QTRY_COMPARE(entry(tasks, id).value("progress").toInt(), 40);
        QCOMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Выполняется"));

        // Without a cancel callback, the watcher's future is cancelled.
        tasks.cancel(id);
        // The cancel reaches the future within the call; the entry itself stays until the watcher
        // reports the end.
        QVERIFY(watcher.isCanceled());
        QCOMPARE(entry(tasks, id).value("detail").toString(), QStringLiteral("Отмена…"));
        QCOMPARE(entry(tasks, id).value("cancelling").toBool(), true);
        QTRY_VERIFY(!tasks.busy());
        QVERIFY(entry(tasks, id).isEmpty());
    }

    // A callback given to trackFuture() replaces the default cancel: the future is left alone, and
    // stopping the work is up to the callback.
    void trackedFutureWithCancelCallback()
    {
        BackgroundTasks tasks;
        QSemaphore gate;
        QFutureWatcher<void> watcher;
        watcher.setFuture(QtConcurrent::run(tasks.threadPool(), [&] { gate.tryAcquire(1, gateTimeoutMs); }));
        int calls = 0;
        tasks.trackFuture("own cancel", &watcher, [&] { ++calls; });
        tasks.cancel(tasks.tasks().value(0).toMap().value("id").toString());
        QCOMPARE(calls, 1);
        QVERIFY(!watcher.isCanceled());
        // Nothing has stopped the future, so it ends, and leaves the list, only with this permit.
        gate.release();
        QTRY_VERIFY(!tasks.busy());
    }

    // A watcher deleted before its future finished takes its job off the list.
    void watcherDestroyedEarly()
    {
        BackgroundTasks tasks;
        QSemaphore gate;
        auto* watcher = new QFutureWatcher<void>;
        // The future runs on without its watcher, since deleting a watcher does not stop the work.
        const QFuture<void> future =
            QtConcurrent::run(tasks.threadPool(), [&] { gate.tryAcquire(1, gateTimeoutMs); });
        watcher->setFuture(future);
        tasks.trackFuture("orphan", watcher);
        const QString id = tasks.tasks().value(0).toMap().value("id").toString();
        QSignalSpy changed(&tasks, &BackgroundTasks::tasksChanged);
        delete watcher;
        // The entry goes within the delete itself, with one signal and without the event loop.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!tasks.busy());

        // The guarded default cancel never touches the deleted watcher.
        tasks.cancel(id);
        QCOMPARE(changed.size(), 1);
        gate.release();
        // The job uses the semaphore on this stack, so it must be over before the test returns.
        QVERIFY(tasks.threadPool()->waitForDone(gateTimeoutMs));
        QTest::qWait(10);
        QVERIFY(!tasks.busy());
    }

    // Reads the list the way a QML view does: the bindings have to follow the change signal, and
    // an id taken from an entry must be usable in cancel().
    void tasksFromQml()
    {
        BackgroundTasks tasks;
        Gate gate;
        Completions done;
        tasks.submit("Предпросмотр", gate.work(), done.callback(), 5);
        QVERIFY(gate.waitEntered());
        // The first checks of the QML object do not retry, so the start report has to be in the
        // list before the object is created.
        QTRY_COMPARE(tasks.tasks().value(0).toMap().value("progress").toInt(), 0);

        QQmlEngine engine;
        // Set before the component is created so that its bindings find the name on their first
        // evaluation.
        engine.rootContext()->setContextProperty("backgroundTasks", &tasks);
        QQmlComponent component(&engine);
        // The bindings fall back to an empty text or null when the list is empty, so reading
        // entries[0] is avoided once the job is gone.
        component.setData(
            "import QtQml\n"
            "QtObject {\n"
            "  readonly property var entries: backgroundTasks.tasks\n"
            "  readonly property bool busy: backgroundTasks.busy\n"
            "  readonly property string title: entries.length ? entries[0].title : ''\n"
            "  readonly property string detail: entries.length ? entries[0].detail : ''\n"
            "  readonly property var progress: entries.length ? entries[0].progress : null\n"
            "  readonly property var cancelling: entries.length ? entries[0].cancelling : null\n"
            "  readonly property bool idIsText: entries.length > 0 && typeof entries[0].id === 'string'\n"
            "  function cancelFirst() { backgroundTasks.cancel(entries[0].id) }\n"
            "}\n",
            QUrl("qrc:/tst_background_tasks/Reader.qml"));
        std::unique_ptr<QObject> reader(component.create());
        QVERIFY2(reader, qPrintable(component.errorString()));
        QCOMPARE(reader->property("busy").toBool(), true);
        QCOMPARE(reader->property("title").toString(), QStringLiteral("Предпросмотр"));
        QCOMPARE(reader->property("detail").toString(), QStringLiteral("Выполняется"));
        QCOMPARE(reader->property("progress").toInt(), 0);
        QCOMPARE(reader->property("cancelling").toBool(), false);
        QVERIFY(reader->property("idIsText").toBool());

        QVERIFY(QMetaObject::invokeMethod(reader.get(), "cancelFirst"));
        // Holds without running the event loop: cancel() signals the change at once and the
        // bindings are evaluated again inside the call.
        QCOMPARE(reader->property("cancelling").toBool(), true);
        QCOMPARE(reader->property("detail").toString(), QStringLiteral("Отмена…"));
        gate.release();
        QTRY_COMPARE(reader->property("busy").toBool(), false);
        QCOMPARE(reader->property("title").toString(), QString());
        QCOMPARE(done.results.size(), 1);
    }
};

// Runs with a core application, which supplies the event loop but needs no display; the QML part
// uses a plain QtObject.
QTEST_GUILESS_MAIN(tst_background_tasks)
#include "tst_background_tasks.moc"
