// The debug log collector under concurrent logging, draining and switching.
// A program of its own: the collector's state is process-wide.
#include <kvrd/data/sync/debug_log_collector.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using kvrd::data::sync::debug_log_collector;

namespace {

// The line pattern in `drained` reads the thread number as a single digit, so a count above ten
// would turn valid lines into foreign ones.
constexpr int thread_count = 8;
constexpr int messages_per_thread = 10000;

// Atomic because the handler runs in whichever thread logs. Comparing it with 8 x 10000 = 80000
// shows that the collector passes messages on to the handler installed before it.
std::atomic<qint64> passedOn{0};

void countingHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++passedOn;
}

// Eight loggers; `completed[t]` is the index of thread t's last returned message.
struct loggers
{
    // Holds -1 until a thread's first qDebug has returned, so that index 0 is distinguishable from
    // "nothing yet".
    std::array<std::atomic<int>, thread_count> completed{};
    std::atomic<int> running{thread_count};
    std::vector<std::thread> threads;

    loggers()
    {
        for (auto& value : completed)
            value.store(-1);
        for (int t = 0; t < thread_count; ++t) {
            // The threads keep `this`, so the object has to stay where it is until they are
            // joined.
            threads.emplace_back([this, t] {
                for (int i = 0; i < messages_per_thread; ++i) {
                    qDebug("%d %d", t, i);
                    // Stored after qDebug has returned. The release pairs with the acquire load in
                    // switchesWhileLogging: whoever reads i knows that line i was logged before
                    // that read.
                    completed[size_t(t)].store(i, std::memory_order_release);
                }
                --running;
            });
        }
    }
    // Destroying a std::thread that is still joinable terminates the program. After an explicit
    // join() this second call finds nothing joinable and does nothing.
    ~loggers() { join(); }
    void join()
    {
        for (std::thread& thread : threads) {
            if (thread.joinable())
                thread.join();
        }
    }
};

// What the drains saw: lines per thread in order, lost and truncated counts.
struct drained
{
    std::array<int, thread_count> last{};
    // Highest index per thread known to have been logged before the latest disable. A line at or
    // below it must not turn up later; -1 rules out nothing.
    std::array<int, thread_count> floor{};
    qint64 lines = 0;
    qint64 lost = 0;
    qint64 truncated = 0;
    QStringList faults;

    drained()
    {
        last.fill(-1);
        floor.fill(-1);
    }
    void take(int maximum)
    {
        static const QRegularExpression notice(QStringLiteral(
            "^\\[SYNC\\]\\[DEBUG\\] Local debug buffer lost (\\d+) lines and truncated (\\d+) lines\\.$"));
        static const QRegularExpression line(QStringLiteral("^(\\d) (\\d+)$"));
        const QJsonArray records = debug_log_collector::takeLines(maximum);
        for (int r = 0; r < records.size(); ++r) {
            const QString text = records[r][QStringLiteral("text")].toString();
            if (const auto match = notice.match(text); match.hasMatch()) {
                // A loss notice may only be the first record of a drain.
                if (r != 0)
                    faults.append(QStringLiteral("notice not first"));
                lost += match.captured(1).toLongLong();
                truncated += match.captured(2).toLongLong();
                continue;
            }
            const auto match = line.match(text);
            if (!match.hasMatch()) {
                faults.append(QStringLiteral("foreign line: ") + text);
                continue;
            }
            const auto t = size_t(match.captured(1).toInt());
            const int index = match.captured(2).toInt();
            // Gaps are fine, since lines may be lost, but a repeated or smaller index is a fault:
            // after "3 7", "3 9" passes and "3 7" does not.
            if (index <= last[t])
                faults.append(QStringLiteral("out of order: ") + text);
            if (index <= floor[t])
                faults.append(QStringLiteral("from before a disable: ") + text);
            last[t] = index;
            ++lines;
        }
    }
};

} // namespace

class tst_debug_log_collector_threads : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qSetMessagePattern(QStringLiteral("%{message}"));
        passedOn = 0;
        // Installed before the collector, so that the collector finds it as the previous handler.
        // cleanup() undoes the two steps in reverse order.
        before = qInstallMessageHandler(&countingHandler);
        debug_log_collector::install();
    }
    void cleanup()
    {
        debug_log_collector::uninstall();
        qInstallMessageHandler(before);
    }

    // Without switching, every line is either drained or reported lost.
    void drainsWhileLogging()
    {
        drained seen;
        {
            loggers writers;
            while (writers.running.load() > 0)
                seen.take(300);
            // `running` reaches zero slightly before the threads have really ended, hence the join
            // before the final drains.
            writers.join();
        }
        seen.take(512);
        seen.take(512);
        QVERIFY2(seen.faults.isEmpty(), qPrintable(seen.faults.mid(0, 5).join(u'\n')));
        // Nothing may vanish silently: drained plus reported lost has to give exactly 80000.
        QCOMPARE(seen.lines + seen.lost, qint64(thread_count) * messages_per_thread);
        QCOMPARE(seen.truncated, 0);
        QCOMPARE(passedOn.load(), qint64(thread_count) * messages_per_thread);
        QVERIFY(seen.lines > 0);
    }

    // A disable drops everything captured before it, also lines being built.
    void switchesWhileLogging()
    {
        drained seen;
        int disables = 0;
        {
            loggers writers;
            while (writers.running.load() > 0) {
                seen.take(100);
                // Read before the disable. A thread may log further lines between this snapshot
                // and the switch; those lie above the floor and are not judged.
                std::array<int, thread_count> returned{};
                for (size_t t = 0; t < returned.size(); ++t)
                    returned[t] = writers.completed[t].load(std::memory_order_acquire);
                debug_log_collector::setEnabled(false);
                ++disables;
                // With returned[3] at 41, a later "3 41" is a fault while "3 42" is still
                // accepted.
                seen.floor = returned;
                if (!debug_log_collector::takeLines(512).isEmpty())
                    seen.faults.append(QStringLiteral("lines while disabled"));
                debug_log_collector::setEnabled(true);
                std::this_thread::yield();
            }
            writers.join();
        }
        seen.take(512);
        QVERIFY2(seen.faults.isEmpty(), qPrintable(seen.faults.mid(0, 5).join(u'\n')));
        QVERIFY(disables > 0);
        // Only an upper bound, because lines dropped by a disable need not be reported as lost.
        QVERIFY(seen.lines + seen.lost <= qint64(thread_count) * messages_per_thread);
        QCOMPARE(passedOn.load(), qint64(thread_count) * messages_per_thread);
    }

private:
    QtMessageHandler before = nullptr;
};

QTEST_GUILESS_MAIN(tst_debug_log_collector_threads)
#include "tst_debug_log_collector_threads.moc"
