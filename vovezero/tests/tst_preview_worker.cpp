// The preview worker on both paths (the BackgroundTasks pool and its own two
// pools): one answer per completed request, silence after cancelPreview and
// cancelAll, the cancelled answer of a job cancelled from the job list, the
// order of the own pools, destruction mid-run, throwing builders, a random
// load, and a program that exits with a preview still running.
#include "preview_test_support.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/preview/preview_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

using engine::preview::preview_task;
using engine::preview::preview_worker;
using Type = preview_task::request_type;

namespace {

// Builders wait here until opened or cancelled; the test sees who entered.
// Standard primitives, which ThreadSanitizer sees through, guard it.
struct Gate
{
    // Guards the three fields below. pass() also calls cancelTest with it held, so a probe must
    // not call back into the gate.
    std::mutex mutex;
    std::condition_variable changed;
    // Counts entries since the last reset and does not fall when a builder leaves, so
    // waitEntered(2) means two have come in, not that two are still inside.
    int entered = 0;
    bool open = false;
    QStringList events; // "start signal", "end spectrum", ...

    void reset(bool startOpen)
    {
        const std::lock_guard lock(mutex);
        entered = 0;
        open = startOpen;
        events.clear();
    }
    // Runs on the builder's thread: notes the start, blocks until the gate opens, cancelTest turns
    // true or the bound passes, then notes the end. The log therefore shows which builders
    // overlapped.
    void pass(const QString& name, const std::function<bool()>& cancelTest)
    {
        std::unique_lock lock(mutex);
        ++entered;
        events << "start " + name;
        changed.notify_all();
        // Keeps a gate that nobody opens from holding a pool thread forever. It is longer than the
        // 10 s of waitEntered() and drained(), so a test that waits gives up before its builder
        // slips through by itself.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A cancel does not notify the condition variable, so the probe is polled every 2 ms. An
        // empty std::function is tested first because calling one throws.
        while (!open && !(cancelTest && cancelTest()) && std::chrono::steady_clock::now() < bound)
            changed.wait_for(lock, std::chrono::milliseconds(2));
        events << "end " + name;
    }
    bool waitEntered(int n)
    {
        std::unique_lock lock(mutex);
        // The predicate form also covers builders that came in before this call, and spurious
        // wakeups. False means fewer than n entered within 10 s.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    QStringList log()
    {
        const std::lock_guard lock(mutex);
        return events;
    }
};

Gate g_gate;
// Counts calls of the counting builders. A reply served from the cache leaves it unchanged, which
// is how tests tell a build from a cache hit.
std::atomic<int> g_builds{0};
// Rises in onTaskStarted() and falls when the task object is destroyed. init() does not zero it:
// cleanup() has to bring it back to 0 by draining.
std::atomic<int> g_liveTasks{0};
std::function<void(preview_task*)> g_onTask; // GUI thread only

// The whole answer a builder gives, so tests can compare responses with one QCOMPARE. The kind
// shows which of the two builders made it.
QJsonObject reply(const QString& path, const char* kind)
{
    return {{"ok", true}, {"data", QJsonObject{{"path", path}, {"kind", kind}}}};
}

QJsonObject gatedSignal(const QString& path, const QJsonObject&, std::function<bool()> cancelTest)
{
    ++g_builds;
    g_gate.pass("signal", cancelTest);
    return reply(path, "signal");
}

QJsonObject gatedSpectrum(const QString& path, const QJsonObject&, std::function<bool()> cancelTest)
{
    ++g_builds;
    g_gate.pass("spectrum", cancelTest);
    return reply(path, "spectrum");
}

QJsonObject instantSignal(const QString& path, const QJsonObject&, std::function<bool()>)
{
    ++g_builds;
    return reply(path, "signal");
}

QJsonObject instantSpectrum(const QString& path, const QJsonObject&, std::function<bool()>)
{
    ++g_builds;
    return reply(path, "spectrum");
}

// Does not count itself in g_builds and never yields a reply, so an answer for such a request
// could not come from here.
QJsonObject throwing(const QString&, const QJsonObject&, std::function<bool()>)
{
    throw std::runtime_error("no preview today");
}

// Random load: now and then a short wait that a cancel ends early.
QJsonObject jittery(const QString& path, const QJsonObject& options, std::function<bool()> cancelTest)
{
    ++g_builds;
    for (int i = 0; i < options["spin"].toInt() && !cancelTest(); ++i)
        QThread::usleep(100);
    return reply(path, "any");
}

// Called for each task through the taskStarted hook. It counts the task first and then runs the
// test's own hook, which can add connections to the task before this call returns.
void onTaskStarted(preview_task* task)
{
    ++g_liveTasks;
    // Connected without a context object, so the lambda runs directly in whichever thread destroys
    // the task; hence the atomic counter.
    QObject::connect(task, &QObject::destroyed, [] { --g_liveTasks; });
    if (g_onTask)
        g_onTask(task);
}

// Answers of one worker in arrival order: (signal name, id, response).
struct Answers
{
    struct Answer
    {
        QString kind;
        QString id;
        QJsonObject response;
    };
    QList<Answer> list;

    // The lambdas keep this pointer while the connections belong to the worker, so the object must
    // stay where it is as long as the worker can emit.
    explicit Answers(preview_worker* worker)
    {
        QObject::connect(worker, &preview_worker::signalPreviewReady, worker,
                         [this](const QString& id, const QJsonObject& r) {
                             list.append({"signal", id, r});
                         });
        QObject::connect(worker, &preview_worker::spectrumPreviewReady, worker,
                         [this](const QString& id, const QJsonObject& r) {
                             list.append({"spectrum", id, r});
                         });
    }
    // Returns a list rather than one answer so that a missing or a doubled answer shows in its
    // size. Check the size before calling first().
    QList<Answer> of(const QString& id) const
    {
        QList<Answer> out;
        for (const Answer& a : list)
            if (a.id == id)
                out << a;
        return out;
    }
};

// Turns the event loop for a while, so that late answers would show.
void settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits for every own-pool and BackgroundTasks run to end and its task to go.
bool drained()
{
    QElapsedTimer t;
    t.start();
    // After 10 s the loop gives up and the count decides, so a stuck task makes the caller's
    // QVERIFY fail instead of hanging the run.
    while (g_liveTasks.load() > 0 && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() leaves deleteLater() requests pending when no event loop is running, as
        // in a test function. Without this line such tasks would stay alive and the count would
        // not reach 0.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return g_liveTasks.load() == 0;
}

// A null queue selects the worker's own pools. The tests declare the BackgroundTasks before the
// worker, so on leaving scope the worker is destroyed first.
void useQueue(preview_worker& worker, BackgroundTasks* tasks, bool onQueue)
{
    worker.setTaskQueue(onQueue ? tasks : nullptr);
}

// The child mode: a preview still runs when main returns.
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The builder is stored directly and the gate stays closed, so the preview is still held in
    // pass() when this function returns.
    engine::preview::detail::buildSignal.store(&gatedSignal);
    g_gate.reset(false);
    preview_worker worker;
    // The test binary itself serves as the requested file, since it surely exists and the gated
    // builder does not read it.
    worker.requestSignalPreview("child", QCoreApplication::applicationFilePath(), {});
    // Without this wait the child might leave before the builder started and prove nothing. Code 3
    // lets the parent tell that case from a good exit.
    if (!g_gate.waitEntered(1))
        return 3;
    return 0;
}

} // namespace

class tst_preview_worker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString file_;

    // Shared table of the _data functions: a test using it runs once for each path and reads the
    // choice with QFETCH.
    static void paths()
    {
        QTest::addColumn<bool>("onQueue");
        QTest::newRow("own pools") << false;
        QTest::newRow("BackgroundTasks") << true;
    }

private slots:
    void initTestCase()
    {
        file_ = dir_.filePath("rec.wav");
        QVERIFY(wav_bytes::write_file(file_, preview_test::floatWav(256)));
        // Set for the whole run. drained() relies on it: a task that was not counted here would
        // not be waited for.
        engine::preview::detail::taskStarted.store(&onTaskStarted);
        // The GUI thread's queue of posted events grows under Qt's own lock,
        // which ThreadSanitizer cannot see, while pool threads post to it: it
        // grows here once, before any of them runs.
        {
            QObject sink;
            for (int i = 0; i < 8192; ++i)
                QCoreApplication::postEvent(&sink, new QEvent(QEvent::User));
            // Delivers the 8192 events while sink still exists, leaving the queue empty but its
            // storage grown.
            QCoreApplication::sendPostedEvents(&sink);
        }
    }
    void init()
    {
        // Tests ask for the same file, often with the same options. A reply cached by an earlier
        // test would come without a builder call and leave waitEntered() waiting.
        preview_worker::clearCache();
        g_gate.reset(false);
        g_builds = 0;
        g_onTask = nullptr;
    }
    void cleanup()
    {
        // Runs after a failed test too, when builders may still be in the gate. It has to open
        // before drained(), whose 10 s are shorter than the builders' own 20 s.
        g_gate.release();
        QVERIFY(drained());
        // A hook may refer to locals of the test that set it (destroyedMidRun captures one by
        // reference), so no later request may reach it.
        g_onTask = nullptr;
    }

    void answersEachRequestOnce_data() { paths(); }
    void answersEachRequestOnce()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        BackgroundTasks tasks;
        preview_worker worker;
        useQueue(worker, &tasks, onQueue);
        Answers answers(&worker);
        worker.requestSignalPreview("s", file_, {{"channel", 0}});
        worker.requestSpectrumPreview("f", file_, {{"channel", 0}});
        // With the gate closed no builder can leave, so two entries mean that both requests are
        // running at the same time.
        QVERIFY(g_gate.waitEntered(2));
        if (onQueue) {
            QStringList titles;
            for (const QVariant& job : tasks.tasks())
                titles << job.toMap()["title"].toString();
            QCOMPARE(titles, (QStringList{"Подготовка временного сигнала", "Подготовка спектра"}));
        }
        // Nothing has been built yet, so an answer here would have been sent too early.
        QVERIFY(answers.list.isEmpty());
        g_gate.release();
        QTRY_COMPARE(answers.list.size(), 2);
        // QTRY_COMPARE stops as soon as the size is 2; a duplicate would arrive only after that.
        settle();
        QCOMPARE(answers.list.size(), 2);
        QCOMPARE(answers.of("s").first().kind, "signal");
        QCOMPARE(answers.of("s").first().response, reply(file_, "signal"));
        QCOMPARE(answers.of("f").first().kind, "spectrum");
        QCOMPARE(answers.of("f").first().response, reply(file_, "spectrum"));
        // Once answered, a request is no longer registered, and cancelPreview() returns false as
        // it does for an id it has never seen.
        QVERIFY(!worker.cancelPreview("s"));
        QVERIFY(!worker.cancelPreview("f"));
        QVERIFY(!worker.cancelPreview("never asked"));
    }

    void cancelWhileQueued_data() { paths(); }
    void cancelWhileQueued()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSignal);
        BackgroundTasks tasks;
        preview_worker worker;
        useQueue(worker, &tasks, onQueue);
        Answers answers(&worker);
        // The BackgroundTasks pool has two threads, the own signal pool one.
        const int running = onQueue ? 2 : 1;
        // Fills each thread that could take the next request. On the queue run0 and run1 hold both
        // threads, so "queued" must wait; two answers and two builds are then expected.
        for (int i = 0; i < running; ++i)
            worker.requestSignalPreview(QString("run%1").arg(i), file_, {});
        QVERIFY(g_gate.waitEntered(running));
        worker.requestSignalPreview("queued", file_, {});
        QVERIFY(worker.cancelPreview("queued"));
        QVERIFY(worker.cancelPreview("queued")); // still registered until it ends
        g_gate.release();
        QTRY_COMPARE(answers.list.size(), running);
        // The id leaves the registry only after the task has run through its queue, so this needs
        // the event loop and cannot be checked right after release().
        QTRY_VERIFY(!worker.cancelPreview("queued"));
        settle();
        QVERIFY(answers.of("queued").isEmpty());
        QCOMPARE(g_builds.load(), running); // it started, saw its flag and only finished
    }

    void cancelAfterPostedBeforeDelivered_data() { paths(); }
    void cancelAfterPostedBeforeDelivered()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&instantSignal, &instantSpectrum);
        BackgroundTasks tasks;
        preview_worker worker;
        useQueue(worker, &tasks, onQueue);
        Answers answers(&worker);
        auto done = std::make_shared<QSemaphore>();
        // The direct connection releases the semaphore in the thread that emits finished, without
        // help from the GUI thread. The semaphore is shared because the lambda may outlive the
        // test function.
        g_onTask = [done](preview_task* task) {
            QObject::connect(
                task, &preview_task::finished, task, [done] { done->release(); }, Qt::DirectConnection);
        };
        worker.requestSpectrumPreview("posted", file_, {});
        // tryAcquire() blocks the GUI thread without turning its event loop, so the reply cannot
        // be delivered before the cancel below.
        QVERIFY(done->tryAcquire(1, 10000)); // the reply is posted, not delivered
        // True although the builder has already returned: the request counts as pending until its
        // answer is delivered, and a cancel can still silence it.
        QVERIFY(worker.cancelPreview("posted"));
        settle();
        QVERIFY(answers.list.isEmpty());
        QVERIFY(!worker.cancelPreview("posted"));
    }

    void cancelAllSilencesEverything_data() { paths(); }
    void cancelAllSilencesEverything()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        BackgroundTasks tasks;
        preview_worker worker;
        useQueue(worker, &tasks, onQueue);
        Answers answers(&worker);
        const QStringList ids{"a", "b", "c", "d"};
        for (const QString& id : ids) {
            if (id < "c")
                worker.requestSignalPreview(id, file_, {});
            else
                worker.requestSpectrumPreview(id, file_, {});
        }
        // Two of the four requests are in their builders and the other two wait, so cancelAll()
        // meets both states. On the own pools these are one signal and one spectrum.
        QVERIFY(g_gate.waitEntered(2));
        worker.cancelAll();
        // cancelAll() forgets the ids at once, whereas an id given to cancelPreview() stays
        // registered until its task ends.
        for (const QString& id : ids)
            QVERIFY(!worker.cancelPreview(id));
        // The gate is still closed here. Within the 10 s of drained() the builders can leave only
        // because cancelTest turned true.
        QVERIFY(drained());
        settle();
        QVERIFY(answers.list.isEmpty());
    }

    void jobCancelledFromList_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("queued") << false;
        QTest::newRow("running") << true;
    }
    void jobCancelledFromList()
    {
        QFETCH(bool, running);
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        // Declared before tasks, and so destroyed after it, because the blocker jobs use both by
        // reference.
        QSemaphore blockers;
        std::atomic<bool> unblock{false};
        BackgroundTasks tasks;
        preview_worker worker;
        worker.setTaskQueue(&tasks);
        Answers answers(&worker);
        if (!running) {
            // The blockers take both pool threads, and the tryAcquire(2) below proves that they
            // run. The preview job submitted next can then only be queued.
            for (int i = 0; i < 2; ++i)
                tasks.submit("blocker",
                             [&](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress&) {
                                 blockers.release();
                                 while (!unblock.load())
                                     QThread::msleep(1);
                                 return BackgroundTasks::Result{};
                             });
            QVERIFY(blockers.tryAcquire(2, 10000));
        }
        worker.requestSpectrumPreview("job", file_, {});
        if (running)
            QVERIFY(g_gate.waitEntered(1));
        // The preview was submitted last, so it is the last entry, after any blockers.
        const QString jobId = tasks.tasks().last().toMap()["id"].toString();
        tasks.cancel(jobId);
        // The answer has to come without outside help: in the "queued" row both threads are still
        // blocked, and in the "running" row the gate is still closed.
        QTRY_COMPARE(answers.list.size(), 1);
        unblock = true;
        settle(100);
        QCOMPARE(answers.list.size(), 1);
        const auto answer = answers.list.first();
        QCOMPARE(answer.kind, "spectrum");
        QCOMPARE(answer.id, "job");
        QCOMPARE(answer.response, preview_worker::cancelledAnswer());
        QCOMPARE(answer.response["errorMessage"].toString(), "Подготовка графика отменена.");
        QCOMPARE(answer.response["errorCode"].toString(), "cancelled");
        // A job cancelled in the queue never reaches its builder; a running one had entered it
        // once.
        QCOMPARE(g_builds.load(), running ? 1 : 0);
        QVERIFY(!worker.cancelPreview("job"));
    }

    // The job is cancelled after the reply was posted and before run()
    // returned: the reply arrives, then the cancelled answer.
    void replyThenCancelled()
    {
        const preview_test::BuilderSeam seam(&instantSignal, &instantSpectrum);
        BackgroundTasks tasks;
        preview_worker worker;
        worker.setTaskQueue(&tasks);
        Answers answers(&worker);
        auto posted = std::make_shared<QSemaphore>();
        auto resume = std::make_shared<QSemaphore>();
        // The direct slot stops the pool thread inside the signalReady emission. That holds run()
        // open until resume is released, and the 10 s bound lets the thread go if the test fails
        // first.
        g_onTask = [posted, resume](preview_task* task) {
            QObject::connect(
                task, &preview_task::signalReady, task,
                [posted, resume] {
                    posted->release();
                    resume->tryAcquire(1, 10000);
                },
                Qt::DirectConnection);
        };
        worker.requestSignalPreview("pair", file_, {});
        QVERIFY(posted->tryAcquire(1, 10000));
        // The GUI thread has not turned its loop since the request, so the reply is still
        // undelivered when the job is cancelled.
        tasks.cancel(tasks.tasks().first().toMap()["id"].toString());
        resume->release();
        // One request, two answers under the same id: a receiver has to accept a cancelled answer
        // after the real one.
        QTRY_COMPARE(answers.list.size(), 2);
        settle();
        QCOMPARE(answers.list.size(), 2);
        QCOMPARE(answers.list[0].response, reply(file_, "signal"));
        QCOMPARE(answers.list[1].response, preview_worker::cancelledAnswer());
        QCOMPARE(answers.list[1].kind, "signal");
        QCOMPARE(answers.list[1].id, "pair");
    }

    void shutdownAnswersNothing()
    {
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        BackgroundTasks tasks;
        preview_worker worker;
        worker.setTaskQueue(&tasks);
        Answers answers(&worker);
        worker.requestSignalPreview("running", file_, {});
        QVERIFY(g_gate.waitEntered(1));
        // The gate is never opened in this test, so shutdown() can return soon only because the
        // builder sees the cancel flag.
        tasks.shutdown(); // the builder's probe sees the job's flag
        worker.requestSpectrumPreview("refused", file_, {});
        QVERIFY(g_gate.log().contains("end signal")); // shutdown() waited for the run
        settle();
        // Differs from tasks.cancel(): a job ended by shutdown() gets no cancelled answer, and
        // neither does a request made afterwards.
        QVERIFY(answers.list.isEmpty());
        QVERIFY(worker.cancelPreview("refused")); // registered, never answered
        QCOMPARE(g_builds.load(), 1);
        worker.cancelAll();
    }

    void destroyedMidRun_data() { paths(); }
    void destroyedMidRun()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        BackgroundTasks tasks;
        auto* worker = new preview_worker;
        useQueue(*worker, &tasks, onQueue);
        int emitted = 0;
        connect(worker, &preview_worker::signalPreviewReady, this, [&] { ++emitted; });
        connect(worker, &preview_worker::spectrumPreviewReady, this, [&] { ++emitted; });
        // QPointer turns null when the task is destroyed, so the later check proves the deletion
        // of this very object and not only the count.
        QPointer<preview_task> task;
        g_onTask = [&task](preview_task* t) {
            task = t;
        };
        worker->requestSpectrumPreview("orphan", file_, {});
        QVERIFY(g_gate.waitEntered(1));
        QVERIFY(task);
        // The worker must go while the builder is still in the gate. Opening the gate first could
        // let the run end before the delete.
        delete worker;
        g_gate.release();
        QVERIFY(drained());
        QVERIFY(!task);
        settle();
        QCOMPARE(emitted, 0);
    }

    // One thread per type: spectra one after the other, a signal beside them.
    void ownPoolsOrder()
    {
        const preview_test::BuilderSeam seam(&gatedSignal, &gatedSpectrum);
        preview_worker worker;
        Answers answers(&worker);
        // The options differ so that f2 is not served from the cached reply to f1: the log below
        // needs two spectrum builds.
        worker.requestSpectrumPreview("f1", file_, {{"n", 1}});
        worker.requestSpectrumPreview("f2", file_, {{"n", 2}});
        worker.requestSignalPreview("s1", file_, {});
        QVERIFY(g_gate.waitEntered(2));
        // f1 and s1 hold the gate. If f2 had a thread of its own, its start would show in this
        // time as a third event.
        settle(30);
        QCOMPARE(g_gate.log().size(), 2);
        QVERIFY(g_gate.log().contains("start signal"));
        QVERIFY(g_gate.log().contains("start spectrum"));
        g_gate.release();
        QTRY_COMPARE(answers.list.size(), 3);
        const QStringList log = g_gate.log();
        QCOMPARE(log.count("start spectrum"), 2);
        // For example, in "start spectrum", "start signal", "end spectrum", "start spectrum", "end
        // signal", "end spectrum" the first end is at 2 and the last start at 3. Overlapping
        // spectra would put both starts before the first end.
        QVERIFY(log.indexOf("end spectrum") < log.lastIndexOf("start spectrum"));
        QCOMPARE(answers.of("f1").size(), 1);
        QCOMPARE(answers.of("f2").size(), 1);
        QStringList spectra;
        for (const auto& a : answers.list)
            if (a.kind == "spectrum")
                spectra << a.id;
        QCOMPARE(spectra, (QStringList{"f1", "f2"}));
    }

    void throwingBuilder_data() { paths(); }
    void throwingBuilder()
    {
        QFETCH(bool, onQueue);
        BackgroundTasks tasks;
        preview_worker worker;
        useQueue(worker, &tasks, onQueue);
        Answers answers(&worker);
        preview_test::LogCapture log;
        {
            // The block ends this seam before the next one sets the instant builders.
            const preview_test::BuilderSeam seam(&throwing, &throwing);
            worker.requestSignalPreview("boom", file_, {});
            QVERIFY(drained()); // the registry let go of it
            QVERIFY(!worker.cancelPreview("boom"));
        }
        if (!onQueue) {
            const QStringList warnings = log.lines(QtWarningMsg);
            QCOMPARE(warnings.size(), 1);
            // The warning has to name both the request and the text of the exception.
            QVERIFY2(warnings.first().contains("boom") && warnings.first().contains("no preview today"),
                     qPrintable(warnings.first()));
        }
        // The pool thread lived on.
        const preview_test::BuilderSeam seam(&instantSignal, &instantSpectrum);
        worker.requestSignalPreview("after", file_, {});
        // The list covers the whole test, so a size of 1 also shows that "boom" was never
        // answered.
        QTRY_COMPARE(answers.list.size(), 1);
        QCOMPARE(answers.list.first().id, "after");
    }

    void clearCacheForgetsReplies()
    {
        const preview_test::BuilderSeam seam(&instantSignal, &instantSpectrum);
        preview_worker worker;
        Answers answers(&worker);
        for (int round = 0; round < 3; ++round) {
            if (round == 2)
                preview_worker::clearCache();
            // Round 0 builds, round 1 is served from the cache under a new id, round 2 builds
            // again after clearCache(): 2 builds for 3 answers. Each round waits for its answer,
            // so the reply exists before the next request.
            worker.requestSignalPreview(QString::number(round), file_, {});
            QTRY_COMPARE(answers.list.size(), round + 1);
        }
        QCOMPARE(g_builds.load(), 2);
    }

    // 200 requests with random cancels and cancelAll, then the worker goes
    // while tasks are still in flight: no answer after a cancel, none twice,
    // every task deleted.
    void randomLoad_data() { paths(); }
    void randomLoad()
    {
        QFETCH(bool, onQueue);
        const preview_test::BuilderSeam seam(&jittery, &jittery);
        BackgroundTasks tasks;
        auto* worker = new preview_worker;
        useQueue(*worker, &tasks, onQueue);
        // Holds the ids for which cancelPreview() returned true. That result is the promise under
        // test: no answer may follow it.
        QSet<QString> silenced;
        QSet<QString> answered;
        QStringList faults;
        const auto onAnswer = [&](const QString& id, const QJsonObject&) {
            if (silenced.contains(id))
                faults << "answered after cancel: " + id;
            if (answered.contains(id))
                faults << "answered twice: " + id;
            answered.insert(id);
        };
        connect(worker, &preview_worker::signalPreviewReady, this, onAnswer);
        connect(worker, &preview_worker::spectrumPreviewReady, this, onAnswer);
        // The fixed seed repeats the same requests and cancels in each run; only the thread timing
        // varies.
        QRandomGenerator random(28);
        QStringList ids;
        for (int i = 0; i < 200; ++i) {
            const QString id = QString("r%1").arg(i);
            ids << id;
            const QJsonObject options{{"spin", int(random.bounded(4))}};
            // A signal request whose i is a multiple of 7 names a file that does not exist, so
            // missing files are part of the load.
            if (random.bounded(2))
                worker->requestSignalPreview(id, i % 7 ? file_ : dir_.filePath("gone.wav"), options);
            else
                worker->requestSpectrumPreview(id, file_, options);
            // Rolls 0 to 24 cancel one id, which may be long finished; 25 and 26 cancel
            // everything; the rest cancel nothing.
            const quint32 roll = random.bounded(100);
            if (roll < 25) {
                const QString victim = ids[int(random.bounded(ids.size()))];
                if (worker->cancelPreview(victim))
                    silenced.insert(victim);
            } else if (roll < 27) {
                // cancelAll() does not tell which ids were pending, so each one is cancelled and
                // recorded before it.
                for (const QString& pending : ids)
                    if (worker->cancelPreview(pending))
                        silenced.insert(pending);
                worker->cancelAll();
            }
            // Turning the loop in about a quarter of the rounds mixes deliveries and deletions
            // with new requests, so that cancels meet requests at different stages.
            if (random.bounded(4) == 0) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        settle(20);
        // Most requests stand after the last cancelAll and are answered in
        // time; a loaded machine may take longer than the settle for the first.
        QElapsedTimer firstAnswer;
        firstAnswer.start();
        while (answered.isEmpty() && firstAnswer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        delete worker;
        QVERIFY(drained());
        settle(20);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // Without a single answer the list of faults would be empty for no good reason.
        QVERIFY(!answered.isEmpty());
    }

    void childExitsWithPreviewRunning()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes main() of the same binary take the childMain() road instead of running the tests.
        env.insert("KVRD_PREVIEW_WORKER_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // A crash during teardown shows as CrashExit, a preview that never started as code 3, and
        // a child that hangs fails the wait above.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // Decided before any application object exists, because childMain() creates its own and a
    // process may have only one.
    if (qEnvironmentVariableIsSet("KVRD_PREVIEW_WORKER_CHILD"))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_preview_worker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview_worker.moc"
