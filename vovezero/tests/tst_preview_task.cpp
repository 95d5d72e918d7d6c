// The preview task and the preview cache: cache hits and misses, what is
// never stored, the cost bound with its LRU evictions, and the timing block
// with its log lines.
#include "../src/preview/preview_cache.h"
#include "../src/preview/preview_points.h"
#include "preview_test_support.h"
#include "vovezero/preview/preview_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using engine::preview::preview_task;
using engine::preview::PreviewCache;
using engine::preview::previewCache;
using Type = preview_task::request_type;

namespace {

// Counts every builder call, also those that end in an error, a throw or a cancel. A cache hit
// leaves it alone, so its value tells a hit from a miss.
int g_builds = 0;
// While this is not empty, okBuilder appends one byte to that file on each call, so the file's
// size differs before and after the build.
QString g_changeDuringBuild; // a file the builder grows while it builds
// Points at a task owned by the running case and is dereferenced by okBuilder. It must be null
// again before that task is destroyed and another build starts.
preview_task* g_cancelDuringBuild = nullptr;

// Side effects come first and the cancel test last, so a cancel made here is seen in the same
// call. The build number goes into the reply: a stored reply repeats its old number, while a
// rebuilt one carries the next, for example 1 on a hit and 2 after a miss.
QJsonObject okBuilder(const QString& path, const QJsonObject&, std::function<bool()> cancelTest)
{
    ++g_builds;
    if (!g_changeDuringBuild.isEmpty()) {
        QFile f(g_changeDuringBuild);
        if (f.open(QIODevice::Append))
            f.write("x");
    }
    if (g_cancelDuringBuild)
        g_cancelDuringBuild->cancel();
    // An empty std::function would throw when called, hence the check before the call.
    if (cancelTest && cancelTest())
        return {{"ok", false}, {"errorCode", "cancelled"}, {"errorMessage", "Preview cancelled"}};
    return {{"ok", true}, {"data", QJsonObject{{"build", g_builds}, {"path", path}}}};
}

// The reply has no "data" member on purpose; timingOnErrorReply depends on that to see what the
// task adds to a bare error.
QJsonObject errorBuilder(const QString&, const QJsonObject&, std::function<bool()>)
{
    ++g_builds;
    return {{"ok", false}, {"errorCode", "wav_read_failed"}, {"errorMessage", "Cannot read"}};
}

QJsonObject throwingBuilder(const QString&, const QJsonObject&, std::function<bool()>)
{
    ++g_builds;
    throw std::runtime_error("builder failed");
}

// What one run emitted. The order list records how replies and finished follow each other, which
// the separate lists and the count cannot show.
struct Outcome
{
    QList<QJsonObject> signalReplies;
    QList<QJsonObject> spectrumReplies;
    int finished = 0;
    QStringList order;
};

// Runs one task on this thread and collects its signals.
Outcome runTask(preview_task& task, const preview_task::CancelFlag& external = {})
{
    // The lambdas below hold a reference to this local and stay connected as long as the task
    // lives, so a task goes through this helper once only.
    Outcome out;
    QObject::connect(&task, &preview_task::signalReady, [&](const QString& id, const QJsonObject& r) {
        // A failing QCOMPARE returns from the lambda, not from the test: the failure is recorded,
        // the reply is not collected, and the run goes on.
        QCOMPARE(id, task.requestId());
        out.signalReplies << r;
        out.order << "signal";
    });
    QObject::connect(&task, &preview_task::spectrumReady, [&](const QString& id, const QJsonObject& r) {
        QCOMPARE(id, task.requestId());
        out.spectrumReplies << r;
        out.order << "spectrum";
    });
    QObject::connect(&task, &preview_task::finished, [&](const QString& id) {
        QCOMPARE(id, task.requestId());
        ++out.finished;
        out.order << "finished";
    });
    // run() is called directly on the thread that made the connections, so the slots are called
    // during it and the outcome is complete when it returns. An exception from the builder passes
    // through here.
    task.run(external);
    return out;
}

// Uses a new task for each call, so two calls can share a result only through the cache. Without a
// reply it returns an empty object, whose members read as undefined and give the default of
// toBool() or toInt().
QJsonObject runOnce(Type type, const QString& path, const QJsonObject& options = {})
{
    preview_task task(type, "req", path, options);
    const Outcome out = runTask(task);
    const auto& replies = type == Type::signal ? out.signalReplies : out.spectrumReplies;
    return replies.isEmpty() ? QJsonObject() : replies.first();
}

// Changes the environment of the whole process. Cases switch it between two runs and expect the
// next run to follow, so the task must not keep the first value it read.
void setTiming(bool on)
{
    if (on)
        qputenv("KVRD_PREVIEW_TIMING", "1");
    else
        qunsetenv("KVRD_PREVIEW_TIMING");
}

// {"ok":true,"s":"xx…"} of exactly `length` bytes of compact JSON.
QJsonObject replyOfLength(qsizetype length)
{
    // The 18 bytes are the compact JSON around the text: {"ok":true,"s":""}. A length of 100
    // therefore gives 82 letters. Lengths below 18 are not valid input.
    return {{"ok", true}, {"s", QString(length - 18, QLatin1Char('x'))}};
}

qsizetype compactLength(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).size();
}

} // namespace

// Each case drives tasks synchronously and then checks the emitted signals, the build counter, the
// log and the shared cache. The last cases use their own PreviewCache or only PreviewPoints, so no
// task is involved there.
class tst_preview_task : public QObject
{
    Q_OBJECT

private:
    // One directory serves all cases and rows, so files made by one row are still there for the
    // next. Rows that need a special path must pick a name that cannot clash.
    QTemporaryDir dir_;
    QString file_;

private slots:
    // Runs before every data row, not just once per test function. Without the reset, an entry, an
    // environment value or a dangling task pointer left by a case that returned early could change
    // the result of the next one.
    void init()
    {
        previewCache().clear();
        g_builds = 0;
        g_changeDuringBuild.clear();
        g_cancelDuringBuild = nullptr;
        setTiming(false);
        file_ = dir_.filePath(QStringLiteral("rec.wav"));
        // Rewriting the file undoes what an earlier row did to it, such as the extra byte or the
        // 65-sample version.
        QVERIFY(wav_bytes::write_file(file_, preview_test::floatWav(64)));
    }

    // The builds column is the total after two runs: 1 means the second run was served from the
    // cache, 2 means that the change led to a different key.
    void cacheHitsAndMisses_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("builds");
        QTest::newRow("unchanged") << "none" << 1;
        QTest::newRow("through a symlink") << "symlink" << 1;
        QTest::newRow("size changed") << "size" << 2;
        QTest::newRow("time changed") << "time" << 2;
        QTest::newRow("option value changed") << "option" << 2;
        QTest::newRow("option added") << "extra option" << 2;
        QTest::newRow("spectrum after signal") << "type" << 2;
    }
    void cacheHitsAndMisses()
    {
        QFETCH(QString, change);
        QFETCH(int, builds);
        const preview_test::BuilderSeam seam(&okBuilder, &okBuilder);
        setTiming(true);
        const QJsonObject options{{"channel", 0}, {"maxPoints", 100}};
        const QJsonObject first = runOnce(Type::signal, file_, options);
        // The default of true makes a missing performance block fail here as well, not only a
        // wrong value.
        QCOMPARE(first["data"]["performance"]["cacheHit"].toBool(true), false);

        QString path = file_;
        QJsonObject secondOptions = options;
        Type type = Type::signal;
        if (change == "symlink") {
            path = dir_.filePath("link.wav");
            QVERIFY(QFile::link(file_, path));
        } else if (change == "size") {
            // The old modification time is saved and put back after the rewrite, so that only the
            // size differs. Otherwise the row would also pass with a key that ignores the size.
            const QDateTime time = QFileInfo(file_).lastModified();
            QVERIFY(wav_bytes::write_file(file_, preview_test::floatWav(65)));
            QFile f(file_);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        } else if (change == "time") {
            QFile f(file_);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // One millisecond with the size unchanged: a key that kept only whole seconds would in
            // most cases miss this change.
            QVERIFY(f.setFileTime(QFileInfo(file_).lastModified().addMSecs(1),
                                  QFileDevice::FileModificationTime));
        } else if (change == "option") {
            secondOptions["maxPoints"] = 101;
        } else if (change == "extra option") {
            secondOptions["mode"] = "raw";
        } else if (change == "type") {
            type = Type::spectrum;
        }
        const QJsonObject second = runOnce(type, path, secondOptions);
        QCOMPARE(g_builds, builds);
        QCOMPARE(second["data"]["performance"]["cacheHit"].toBool(), builds == 1);
        // A hit returns the reply of build 1 and a miss that of build 2, so the number expected in
        // the reply equals the number of builds.
        QCOMPARE(second["data"]["build"].toInt(), builds);

        // A hit is not stored again and never holds an old performance block.
        if (builds == 1) {
            // With timing off a hit returns the entry as it was stored, so a performance block
            // saved by one of the two timed runs would show up here.
            setTiming(false);
            const QJsonObject third = runOnce(type, path, secondOptions);
            QCOMPARE(g_builds, 1);
            QVERIFY(!third["data"].toObject().contains("performance"));
            QCOMPARE(third["data"]["build"].toInt(), 1);
        }
    }

    void notStored_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("error reply") << "error";
        QTest::newRow("cancelled during the build") << "cancel";
        QTest::newRow("file grown during the build") << "change";
        QTest::newRow("directory") << "directory";
    }
    void notStored()
    {
        QFETCH(QString, what);
        const bool error = what == "error";
        const preview_test::BuilderSeam seam(error ? &errorBuilder : &okBuilder, &okBuilder);
        QString path = file_;
        if (what == "directory") {
            // okBuilder does not look at the path and succeeds for a directory too, so it is the
            // task that has to refuse to store this reply.
            path = dir_.filePath("x.wav");
            QVERIFY(QDir().mkpath(path));
        }
        {
            // The inner block ends the task's life before the second run. The global pointer is
            // cleared right after it, before okBuilder can be called again.
            preview_task task(Type::signal, "first", path, {});
            if (what == "cancel")
                g_cancelDuringBuild = &task;
            if (what == "change")
                g_changeDuringBuild = file_;
            const Outcome out = runTask(task);
            QCOMPARE(out.finished, 1);
            // Only the cancel suppresses the reply. An error, a file that changed or a directory
            // still gives the caller its reply; it is just not kept.
            QCOMPARE(out.signalReplies.size(), what == "cancel" ? 0 : 1);
        }
        g_cancelDuringBuild = nullptr;
        g_changeDuringBuild.clear();
        // This check matters most for the grown file: its size has changed, so the second run
        // would build again even if the first reply had been stored under the old key.
        QCOMPARE(previewCache().count(Type::signal), 0);
        runOnce(Type::signal, path);
        QCOMPARE(g_builds, 2);
    }

    void cancelledBeforeStart_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("timing");
        QTest::newRow("own flag") << false << false;
        QTest::newRow("own flag, timing") << false << true;
        QTest::newRow("job flag, timing") << true << true;
    }
    void cancelledBeforeStart()
    {
        QFETCH(bool, external);
        QFETCH(bool, timing);
        const preview_test::BuilderSeam seam(&okBuilder, &okBuilder);
        setTiming(timing);
        preview_test::LogCapture log;
        preview_task task(Type::spectrum, "early", file_, {});
        // The flag is passed in every row but set only in the external ones, so the own-flag rows
        // also show that an unset external flag does not hide task.cancel().
        auto flag = std::make_shared<std::atomic<bool>>(false);
        if (external)
            flag->store(true);
        else
            task.cancel();
        const Outcome out = runTask(task, flag);
        // No reply goes out and the builder is not called, yet finished is still emitted, so a
        // caller can rely on it to release the request.
        QCOMPARE(out.order, QStringList{"finished"});
        QCOMPARE(g_builds, 0);
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), timing ? 1 : 0);
        if (timing)
            QVERIFY2(QRegularExpression("^\\[preview\\] early cancelled_before_start queue_ms= \\d+$")
                         .match(lines.first())
                         .hasMatch(),
                     qPrintable(lines.first()));
    }

    void timingBlockAndLines()
    {
        const preview_test::BuilderSeam seam(&okBuilder, &okBuilder);
        setTiming(true);
        preview_test::LogCapture log;
        // The id contains %2 to prove that it reaches the log literally. Text put in by chained
        // arg() calls would have such a marker replaced by a later argument.
        preview_task task(Type::spectrum, "{id %2}", file_, {});
        // The wait lies between construction and run, so it has to appear in queueMs, which is
        // checked below to be at least 20.
        QTest::qSleep(20);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const Outcome out = runTask(task);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(out.order, (QStringList{"spectrum", "finished"}));
        const QJsonObject data = out.spectrumReplies.first()["data"].toObject();
        QCOMPARE(data["build"].toInt(), 1);
        const QJsonObject perf = data["performance"].toObject();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical and says
        // nothing about the order of insertion.
        QCOMPARE(perf.keys(), (QStringList{"cacheHit", "emittedAt", "queueMs", "workMs"}));
        QVERIFY(perf["cacheHit"].isBool());
        for (const char* member : {"queueMs", "workMs", "emittedAt"}) {
            const QJsonValue v = perf[QLatin1String(member)];
            // JSON numbers are doubles here; comparing with the integer form rejects fractions.
            // 12.5 would fail, since toInteger() cannot represent it.
            QVERIFY2(v.isDouble() && v.toDouble() == double(v.toInteger()), member);
        }
        QVERIFY(perf["queueMs"].toInteger() >= 20);
        QVERIFY(perf["emittedAt"].toInteger() >= before && perf["emittedAt"].toInteger() <= after);
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression("^\\[preview\\] \\{id %2\\} spectrum queue_ms= \\d+ work_ms= \\d+ "
                                    "cache_hit= false$")
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));

        // The cached entry carries no performance block.
        const auto stored = previewCache().find(
            Type::spectrum, PreviewCache::key(QFileInfo(file_), Type::spectrum, QJsonObject()));
        // The lookup uses a key made from the same file, type and empty options as the run. An
        // empty result would mean that the key differs or that nothing was stored.
        QVERIFY(stored.has_value());
        QVERIFY(!(*stored)["data"].toObject().contains("performance"));
    }

    void timingOnErrorReply()
    {
        const preview_test::BuilderSeam seam(&errorBuilder, &errorBuilder);
        setTiming(true);
        const QJsonObject reply = runOnce(Type::signal, file_);
        QCOMPARE(reply.keys(), (QStringList{"data", "errorCode", "errorMessage", "ok"}));
        // The error reply came without data, so the task has to create that object, and
        // performance is its only member. The error fields stay as the builder set them.
        QCOMPARE(reply["data"].toObject().keys(), QStringList{"performance"});
        QCOMPARE(reply["errorCode"].toString(), "wav_read_failed");
    }

    void timingOffWritesNothing()
    {
        const preview_test::BuilderSeam seam(&okBuilder, &okBuilder);
        // Neither "0" nor "on" enables timing. The three runs cover a miss, a hit and a hit under
        // the second value, and none of them may log or add a block.
        qputenv("KVRD_PREVIEW_TIMING", "0");
        preview_test::LogCapture log;
        const QJsonObject first = runOnce(Type::signal, file_);
        const QJsonObject second = runOnce(Type::signal, file_);
        qputenv("KVRD_PREVIEW_TIMING", "on");
        const QJsonObject third = runOnce(Type::signal, file_);
        for (const QJsonObject& reply : {first, second, third})
            QVERIFY(!reply["data"].toObject().contains("performance"));
        QCOMPARE(log.lines(), QStringList());
    }

    // Cancelled after the reply went out: the reply stands, step 8 logs it.
    void cancelledAfterReply()
    {
        const preview_test::BuilderSeam seam(&okBuilder, &okBuilder);
        setTiming(true);
        preview_test::LogCapture log;
        preview_task task(Type::signal, "late", file_, {});
        // Connected before runTask adds its own slots, so the cancel happens while signalReady is
        // being delivered, ahead of the recording. The reply must still be recorded and finished
        // must still follow.
        connect(&task, &preview_task::signalReady, &task, [&task] { task.cancel(); });
        const Outcome out = runTask(task);
        QCOMPARE(out.order, (QStringList{"signal", "finished"}));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("[preview] late signal queue_ms= "));
        QVERIFY2(
            QRegularExpression("^\\[preview\\] late cancelled work_ms= \\d+$").match(lines[1]).hasMatch(),
            qPrintable(lines[1]));
        // The late cancel does not remove the entry either: the build was complete, so its result
        // can serve the next request.
        QCOMPARE(previewCache().count(Type::signal), 1);
    }

    // run() does not swallow the builder's exception: the caller has to catch it, and nothing is
    // left in the cache.
    void throwingBuilderLeavesRun()
    {
        const preview_test::BuilderSeam seam(&throwingBuilder, &throwingBuilder);
        preview_task task(Type::signal, "boom", file_, {});
        Outcome out;
        bool thrown = false;
        try {
            out = runTask(task);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(out.order, QStringList());
        QCOMPARE(previewCache().count(Type::signal), 0);
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("zero length") << "empty";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("directory") << "directory";
        QTest::newRow("symlink loop") << "loop";
        QTest::newRow("deleted before its run") << "deleted";
    }
    // The real builder's error reply goes out unchanged and is never stored.
    void badFiles()
    {
        QFETCH(QString, kind);
        // Each kind gets its own subdirectory, because the directory is shared by all rows. For
        // "missing" only the parent exists, so the file itself is what cannot be found.
        const QString path = dir_.filePath(kind + "/x.wav");
        QVERIFY(QDir().mkpath(dir_.filePath(kind)));
        if (kind == "deleted")
            QVERIFY(wav_bytes::write_file(path, preview_test::floatWav(64)));
        // Both tasks are constructed before the file is put into its bad state, so the "deleted"
        // row has a valid file at construction and none at run time.
        preview_task signal(Type::signal, "bad", path, {});
        preview_task spectrum(Type::spectrum, "bad", path, {});
        if (kind == "empty")
            QVERIFY(wav_bytes::write_file(path, {}));
        else if (kind == "truncated")
            QVERIFY(wav_bytes::write_file(path, preview_test::floatWav(64).left(30)));
        else if (kind == "directory")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "loop")
            QVERIFY(QFile::link(path, path));
        else if (kind == "deleted")
            QVERIFY(QFile::remove(path));
        for (preview_task* task : {&signal, &spectrum}) {
            const Outcome out = runTask(*task);
            const QList<QJsonObject>& replies = task == &signal ? out.signalReplies : out.spectrumReplies;
            QCOMPARE(out.finished, 1);
            QCOMPARE(replies.size(), 1);
            QCOMPARE(replies.first()["ok"].toBool(true), false);
            QVERIFY(!replies.first()["errorCode"].toString().isEmpty());
            QCOMPARE(previewCache().count(task->type()), 0);
        }
    }

    void realBuilderEndToEnd()
    {
        // No builder is replaced here, so real replies go through the cache and must come back
        // equal.
        QVERIFY(wav_bytes::write_file(file_, preview_test::floatWav(4096)));
        setTiming(true);
        for (Type type : {Type::signal, Type::spectrum}) {
            const QJsonObject options{{"channel", 0}, {"maxPoints", 64}};
            const QJsonObject first = runOnce(type, file_, options);
            QVERIFY2(first["ok"].toBool(), qPrintable(first["errorMessage"].toString()));
            const QJsonObject second = runOnce(type, file_, options);
            QCOMPARE(second["data"]["performance"]["cacheHit"].toBool(), true);
            QJsonObject a = first["data"].toObject(), b = second["data"].toObject();
            // The performance block differs between a miss and a hit, at least in cacheHit, so it
            // is removed before the rest is compared.
            a.remove("performance");
            b.remove("performance");
            QCOMPARE(a, b);
        }
        QCOMPARE(previewCache().count(Type::signal), 1);
        QCOMPARE(previewCache().count(Type::spectrum), 1);
    }

    // The cost is the length divided by 256, rounded down, plus 1: 255 gives 0 + 1 = 1 and 4194303
    // gives 16383 + 1 = 16384. It stops at 16385, one unit more than a cache holds, so very long
    // replies cannot overflow the cost and still do not fit.
    void costOfLength_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("cost");
        QTest::newRow("0") << qint64(0) << qint64(1);
        QTest::newRow("255") << qint64(255) << qint64(1);
        QTest::newRow("256") << qint64(256) << qint64(2);
        QTest::newRow("4 MiB - 1") << qint64(4194303) << qint64(16384);
        QTest::newRow("4 MiB") << qint64(4194304) << qint64(16385);
        QTest::newRow("1 GiB, capped") << (qint64(1) << 30) << qint64(16385);
    }
    void costOfLength()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, cost);
        QCOMPARE(qint64(PreviewCache::costOfLength(bytes)), cost);
    }

    void costBoundary_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("stored");
        QTest::newRow("4194303 bytes: stored, evicting the rest") << qint64(4194303) << true;
        QTest::newRow("4194304 bytes: not stored") << qint64(4194304) << false;
    }
    void costBoundary()
    {
        QFETCH(qint64, length);
        QFETCH(bool, stored);
        PreviewCache cache;
        // Each small reply costs 1000 / 256 + 1 = 4 units. The keys are 32 equal bytes and differ
        // by the loop index, so the three are separate entries.
        for (int i = 0; i < 3; ++i)
            QVERIFY(cache.insert(Type::signal, QByteArray(32, char(i)), replyOfLength(1000)));
        QVERIFY(cache.insert(Type::spectrum, QByteArray(32, 'x'), replyOfLength(1000)));
        const QJsonObject big = replyOfLength(length);
        // Guards the helper: if the JSON were one byte longer or shorter, the boundary would be
        // tested on the wrong side.
        QCOMPARE(compactLength(big), length);
        QCOMPARE(cache.insert(Type::signal, QByteArray(32, 'b'), big), stored);
        QCOMPARE(cache.contains(Type::signal, QByteArray(32, 'b')), stored);
        // The larger reply that fits costs all 16384 units, so the three small ones must go. A
        // refused reply evicts nothing and leaves 3.
        QCOMPARE(cache.count(Type::signal), stored ? 1 : 3);
        // The spectrum entry survives in both rows, because each type has its own budget.
        QCOMPARE(cache.count(Type::spectrum), 1);
        if (stored)
            QCOMPARE(*cache.find(Type::signal, QByteArray(32, 'b')), big);
    }

    // Two entries of 8192 units fill a cache; a lookup makes one the newest.
    void leastRecentlyUsedGoesFirst()
    {
        PreviewCache cache;
        // 8191 * 256 bytes cost 8191 + 1 = 8192 units, exactly half of 16384. Using 8192 * 256
        // would cost 8193, and two entries would no longer fit.
        const qsizetype half = 8191 * 256;
        QCOMPARE(PreviewCache::costOfLength(half), 8192);
        const QByteArray a(32, 'a'), b(32, 'b'), c(32, 'c');
        QVERIFY(cache.insert(Type::spectrum, a, replyOfLength(half)));
        QVERIFY(cache.insert(Type::spectrum, b, replyOfLength(half)));
        // Without this lookup, a would be the oldest entry and the insert of c would evict it
        // instead of b.
        QVERIFY(cache.find(Type::spectrum, a).has_value());
        QVERIFY(cache.insert(Type::spectrum, c, replyOfLength(half)));
        QVERIFY(cache.contains(Type::spectrum, a));
        QVERIFY(!cache.contains(Type::spectrum, b));
        QVERIFY(cache.contains(Type::spectrum, c));

        // Replacing under a key keeps one entry with the new value.
        cache.clear();
        QVERIFY(cache.insert(Type::spectrum, a, replyOfLength(300)));
        QVERIFY(cache.insert(Type::spectrum, b, replyOfLength(300)));
        QVERIFY(cache.insert(Type::spectrum, a, replyOfLength(100)));
        // The second insert under a replaces the first, so the count stays at 2 rather than 3, and
        // the length of 100 shows that the new value is the one kept.
        QCOMPARE(cache.count(Type::spectrum), 2);
        QCOMPARE(compactLength(*cache.find(Type::spectrum, a)), 100);

        cache.clear();
        QCOMPARE(cache.count(Type::spectrum), 0);
        QVERIFY(!cache.find(Type::spectrum, a).has_value());
    }

    // The packed points of a reply: the builder's shapes give their points,
    // any other shape nothing (the UI then converts the reply itself).
    void packedPoints_data()
    {
        QTest::addColumn<bool>("spectrum");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<QPointF>>("expected");
        // This prefix leaves the outer object open, so each row that uses it ends with one more
        // closing brace.
        const QByteArray ok = R"({"ok": true, "data": )";
        const QList<QPointF> two{{0.5, -1}, {1.5, 2}};
        QTest::newRow("signal points") << false << ok + R"({"points": [{"index": 0, "time": 0.5, "value": -1},
                                                  {"index": 1, "time": 1.5, "value": 2}]}})"
                                       << two;
        QTest::newRow("signal: x wins")
            << false << ok + R"({"points": [{"time": 0, "value": 1, "x": 3}]}})" << QList<QPointF>();
        QTest::newRow("signal: text time")
            << false << ok + R"({"points": [{"time": "1", "value": 1}]}})" << QList<QPointF>();
        QTest::newRow("signal: null value")
            << false << ok + R"({"points": [{"time": 1, "value": null}]}})" << QList<QPointF>();
        // One bad element discards the whole list; the valid first point is not returned on its
        // own.
        QTest::newRow("signal: a number element")
            << false << ok + R"({"points": [{"time": 1, "value": 1}, 4]}})" << QList<QPointF>();
        QTest::newRow("signal: samples only")
            << false << ok + R"({"samples": [1, 2], "sampleRate": 10}})" << QList<QPointF>();
        QTest::newRow("signal: failure")
            << false << QByteArray(R"({"ok": false, "errorCode": "cancelled"})") << QList<QPointF>();
        QTest::newRow("signal: no data")
            << false << QByteArray(R"({"ok": true, "points": []})") << QList<QPointF>();
        // Pairs stop at the shorter array: the third frequency, 9, has no amplitude and is
        // dropped, which leaves the same two points as in the signal row.
        QTest::newRow("spectrum pairs")
            << true << ok + R"({"frequencies": [0.5, 1.5, 9], "amplitudes": [-1, 2]}})" << two;
        // The presence of a points member is enough to give nothing, even when it is empty and the
        // arrays would form a valid pair.
        QTest::newRow("spectrum: points first")
            << true << ok + R"({"points": [], "frequencies": [1], "amplitudes": [1]}})" << QList<QPointF>();
        QTest::newRow("spectrum: null amplitude")
            << true << ok + R"({"frequencies": [1, 2], "amplitudes": [1, null]}})" << QList<QPointF>();
        QTest::newRow("spectrum: no amplitudes")
            << true << ok + R"({"frequencies": [1, 2]}})" << QList<QPointF>();
    }
    void packedPoints()
    {
        QFETCH(bool, spectrum);
        QFETCH(QByteArray, reply);
        QFETCH(QList<QPointF>, expected);
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        // A typing error in a row's JSON would parse to an empty object and could pass as "no
        // points", so it is caught here first.
        QVERIFY(!object.isEmpty());
        QCOMPARE(spectrum ? PreviewPoints::ofSpectrum(object) : PreviewPoints::ofSignal(object), expected);
    }
};

// Creates a QCoreApplication, so the tests need no display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_preview_task)
#include "tst_preview_task.moc"
