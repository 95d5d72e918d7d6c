// Races planted in our own code must still be reported by the thread
// sanitizer under the project's suppressions (tools/tsan.supp) and thread
// annotations. Each case runs in a child process of this program, which
// exits with the sanitizer's report code; outside a sanitizer build there is
// nothing to check.
#include "kvr_core/device.h"
#include "kvr_core/device_hold.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <thread>

namespace {

constexpr int report_exit_code = 66;

// The second access of every case comes well after the first, without any
// synchronisation between the two.
void later()
{
    QThread::msleep(100);
}

// Nothing reads it, so an optimising build would drop its stores, and the
// race with them: volatile keeps every store, and the sanitizer checks each.
volatile int shared_value = 0;

// Two threads write one plain variable.
__attribute__((noinline)) void plain()
{
    std::thread other([] { shared_value = 1; });
    later();
    shared_value = 2;
    other.join();
}

class target : public QObject
{
    Q_OBJECT
public:
    int value = 0;
public slots:
    void set(int v) { value = v; }
};

// A queued call writes a member in the receiver's thread while the thread
// that queued it writes the same member: the slot is entered from Qt's event
// delivery, whose functions the suppressions name.
__attribute__((noinline)) void queued_slot()
{
    target t;
    std::thread other([&t] {
        QMetaObject::invokeMethod(&t, "set", Qt::QueuedConnection, Q_ARG(int, 1));
        QThread::msleep(300);
        t.value = 2;
    });
    later();
    QCoreApplication::processEvents();
    other.join();
}

// The same with a functor queued to the receiver.
__attribute__((noinline)) void queued_functor()
{
    target t;
    std::thread other([&t] {
        QMetaObject::invokeMethod(
            &t, [&t] { t.value = 1; }, Qt::QueuedConnection);
        QThread::msleep(300);
        t.value = 2;
    });
    later();
    QCoreApplication::processEvents();
    other.join();
}

// A task of a thread pool writes what the thread that started it writes.
__attribute__((noinline)) void pool_task()
{
    QThreadPool pool;
    pool.start([] { shared_value = 1; });
    later();
    shared_value = 2;
    pool.waitForDone();
}

// A Qt container built in one thread and handed to another through a relaxed
// pointer, with no order between them: the allocation and the buffer's moves
// are Qt's, the writes are ours.
__attribute__((noinline)) void container_hand_over()
{
    std::atomic<QList<double>*> published{nullptr};
    std::thread other([&published] {
        auto* list = new QList<double>;
        list->append(1.0);
        published.store(list, std::memory_order_relaxed);
    });
    QList<double>* list = nullptr;
    while (!(list = published.load(std::memory_order_relaxed)))
        QThread::yieldCurrentThread();
    later();
    (*list)[0] = 2.0;
    other.join();
    delete list;
}

// One side holds the device input lock, the other does not.
__attribute__((noinline)) void outside_the_device_lock()
{
    kvr::device d;
    std::thread other([&d] {
        const kvr::device_hold hold(&d);
        shared_value = 1;
    });
    later();
    shared_value = 2;
    other.join();
}

int plant(const QByteArray& name, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (name == "plain")
        plain();
    else if (name == "queued_slot")
        queued_slot();
    else if (name == "queued_functor")
        queued_functor();
    else if (name == "pool_task")
        pool_task();
    else if (name == "container_hand_over")
        container_hand_over();
    else if (name == "outside_the_device_lock")
        outside_the_device_lock();
    else
        return 2;
    return 0;
}

} // namespace

class tst_sanitizer_reports : public QObject
{
    Q_OBJECT

private slots:
    void planted_race_is_reported_data();
    void planted_race_is_reported();
};

void tst_sanitizer_reports::planted_race_is_reported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("function");
    QTest::newRow("plain") << "plain"
                           << "plain()";
    QTest::newRow("queued slot") << "queued_slot"
                                 << "target::set";
    QTest::newRow("queued functor") << "queued_functor"
                                    << "queued_functor";
    QTest::newRow("thread pool task") << "pool_task"
                                      << "pool_task";
    QTest::newRow("Qt container hand-over") << "container_hand_over"
                                            << "container_hand_over";
    QTest::newRow("outside the device lock") << "outside_the_device_lock"
                                             << "outside_the_device_lock";
}

void tst_sanitizer_reports::planted_race_is_reported()
{
#if !defined(__SANITIZE_THREAD__)
    QSKIP("only the thread sanitizer build plants races");
#else
    QFETCH(QString, name);
    QFETCH(QString, function);
    const QString suppressions = QDir(qEnvironmentVariable("KVR_TEST_SOURCE_DIR"))
                                     .absoluteFilePath(QStringLiteral("../../tools/tsan.supp"));
    QVERIFY2(QFileInfo::exists(suppressions), qPrintable(suppressions));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The run's own options (./build.sh tsan) stay in force for the child.
    // The sanitizer splits its options at spaces, so the path is quoted.
    const QString options = qEnvironmentVariable("TSAN_OPTIONS");
    env.insert(QStringLiteral("TSAN_OPTIONS"),
               QStringLiteral("%1:suppressions=\"%2\":halt_on_error=1:exitcode=%3")
                   .arg(options, suppressions)
                   .arg(report_exit_code));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plant=") + name});
    QVERIFY(child.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    // Known blind spot: every slot or functor that a queued call enters is
    // called from QObject::event, which the suppression of Qt's post-event
    // hand-over names; a race in such a slot goes unreported until that
    // suppression can be narrowed.
    QEXPECT_FAIL("queued slot", "hidden by race:QObject::event", Abort);
    QEXPECT_FAIL("queued functor", "hidden by race:QObject::event", Abort);
    QCOMPARE(child.exitCode(), report_exit_code);
    QVERIFY2(err.contains(QStringLiteral("ThreadSanitizer: data race")), qPrintable(err));
    QVERIFY2(err.contains(function), qPrintable(err));
#endif
}

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]).startsWith("--plant="))
        return plant(QByteArray(argv[1]).mid(8), argc, argv);
    QCoreApplication app(argc, argv);
    tst_sanitizer_reports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sanitizer_reports.moc"
