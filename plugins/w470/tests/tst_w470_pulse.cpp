// The driver on the virtual sources of a private PulseAudio server: a sine
// source and a null source, loaded and unloaded with pactl to stand for the
// device coming and going. Skipped where PulseAudio is not installed.
#include "device_w470.h"
#include "w470_rules.h"

#include <kvr_hw/analog_input.h>
#include <kvr_hw/audio_input_device.h>

#include <kvr_core/device.h>

#include <QAudioDevice>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace {

// load() splits these strings at spaces, so no value in them may contain one. The source_name is
// what listed() looks for as the device id; the description is what the driver's search matches.
const QString sine_module = QStringLiteral("module-sine-source source_name=w470_sine rate=48000 "
                                           "frequency=440 source_properties=device.description=W470-Sine");
const QString null_module = QStringLiteral(
    "module-null-source source_name=w470_null description=W470-Null channels=2 rate=48000 format=float32le");

// Reads the device list anew on each call, so it can be polled while a source comes or goes.
bool listed(const QByteArray& id)
{
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == id)
            return true;
    return false;
}

// The status values the device takes, in order, from any thread.
class status_log
{
public:
    explicit status_log(kvr::device* device)
    {
        // A direct connection runs the slot in the thread that changes the status. That keeps the
        // values in order, including the 0 that run() sets on the data thread, and it is why the
        // list needs the mutex.
        m_connection = QObject::connect(
            device, &kvr::device::status_changed, device,
            [this, device] {
                QMutexLocker lock(&m_mutex);
                m_values.push_back(device->status_());
            },
            Qt::DirectConnection);
    }
    ~status_log() { QObject::disconnect(m_connection); }
    std::vector<int> values() const
    {
        QMutexLocker lock(&m_mutex);
        return m_values;
    }
    // Lets a test look at the changes of one phase alone, as each round of loss_and_return() does.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_values.clear();
    }

private:
    mutable QMutex m_mutex;
    std::vector<int> m_values;
    QMetaObject::Connection m_connection;
};

// The published samples of one input, block by block, from the thread that
// delivers them. The blocks live in a state the slot holds too: a delivery
// already running when the log disconnects still has somewhere to write.
class sample_log
{
public:
    // The slot keeps a plain pointer to the driver, so the log has to go before the driver does;
    // the tests declare it after the driver for that.
    sample_log(device_w470& driver, int input) : m_state(std::make_shared<state>())
    {
        m_connection = QObject::connect(
            driver.kvr_device(), &kvr::device::recieved_data, driver.kvr_device(),
            [state = m_state, driver = &driver, input] {
                // The block is read before the lock is taken, so a test that asks for a count does
                // not wait for the copy.
                std::vector<double> block;
                if (auto* ai = driver->ai(input))
                    ai->get_data(std::back_inserter(block));
                QMutexLocker lock(&state->mutex);
                state->blocks.push_back(std::move(block));
            },
            Qt::DirectConnection);
    }
    ~sample_log() { QObject::disconnect(m_connection); }
    int blocks() const
    {
        QMutexLocker lock(&m_state->mutex);
        return int(m_state->blocks.size());
    }
    // Counts what after_first() would return: blocks of 4800, 4800 and 4700 samples give 9500.
    // With no block or just one it is 0.
    size_t samples() const
    {
        QMutexLocker lock(&m_state->mutex);
        size_t n = 0;
        for (size_t i = 1; i < m_state->blocks.size(); ++i)
            n += m_state->blocks[i].size();
        return n;
    }
    // Every sample after the first block, which may hold the stream's start.
    std::vector<double> after_first() const
    {
        QMutexLocker lock(&m_state->mutex);
        std::vector<double> all;
        for (size_t i = 1; i < m_state->blocks.size(); ++i)
            all.insert(all.end(), m_state->blocks[i].begin(), m_state->blocks[i].end());
        return all;
    }

private:
    struct state
    {
        QMutex mutex;
        std::vector<std::vector<double>> blocks;
    };
    std::shared_ptr<state> m_state;
    QMetaObject::Connection m_connection;
};

// Counts the warnings of every thread while it lives.
class warning_counter
{
public:
    warning_counter()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&warning_counter::handle);
    }
    ~warning_counter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count.load(); }

private:
    // Warnings are counted and not passed on; other messages go to the previous handler if there
    // is one. The count is atomic because a message can come from any thread.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg)
            ++s_count;
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};

// Tells the driver's two timers apart: the reconnect timer is single-shot, the watch timer
// repeats.
QTimer* reconnect_timer(device_w470& driver)
{
    for (QTimer* t : driver.findChildren<QTimer*>())
        if (t->isSingleShot())
            return t;
    return nullptr;
}

} // namespace

class tst_w470_pulse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function, also after a failed one, so each test begins
    // with no virtual source loaded.
    void cleanup();
    void sine_capture();
    void null_source_gives_zeros();
    void first_listed_of_two();
    void waits_for_a_missing_source();
    void loss_and_return();
    void idle_state_runs_the_cycle();
    void host_stop();

private:
    // Loads a module and waits until Qt lists its source; the module's index,
    // or -1.
    int load(const QString& module, const QByteArray& source);
    void unload(int module, const QByteArray& source);
    bool pactl(const QStringList& args, QString* out = nullptr);

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcessEnvironment m_env;
    // Module index and source name of what is loaded now, in loading order; load() adds to it,
    // unload() and cleanup() take from it.
    QList<QPair<int, QByteArray>> m_loaded;
};

void tst_w470_pulse::initTestCase()
{
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
        QSKIP("PulseAudio is not installed");
    QVERIFY(m_dir.isValid());
    const QString run = m_dir.filePath("run");
    QVERIFY(QDir().mkpath(run));
    QVERIFY(QDir().mkpath(m_dir.filePath("home")));
    // A runtime directory has to be accessible to its owner alone.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = run + "/native";
    m_env = QProcessEnvironment::systemEnvironment();
    // With its own home and runtime directory the server stays apart from the user's PulseAudio
    // and its settings.
    m_env.insert("HOME", m_dir.filePath("home"));
    m_env.insert("XDG_RUNTIME_DIR", run);
    m_server.setProcessEnvironment(m_env);
    // The server ends with this test, even when the test does not end well.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n skips the default start-up script, so the server has just the socket module given here
    // and no real devices. The negative idle time keeps it alive while no client is connected.
    m_server.start(program,
                   {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error",
                    "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    if (!m_server.waitForStarted(10000))
        QSKIP("PulseAudio does not start here");
    QDeadlineTimer deadline(10000);
    // A started process does not yet have its socket, so the test polls for it, for 10 s at most;
    // the loop also ends early when the server has exited.
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_server.state() == QProcess::Running)
        QThread::msleep(20);
    if (!QFileInfo::exists(socket))
        QSKIP("PulseAudio offers no socket here");
    // Before Qt Multimedia connects for the first time.
    const QByteArray server = ("unix:" + socket).toUtf8();
    // Set twice: qputenv() for the audio library inside this process, m_env for the pactl
    // processes.
    qputenv("PULSE_SERVER", server);
    m_env.insert("PULSE_SERVER", QString::fromUtf8(server));
    // A trial run. If the source never gets listed, all tests are skipped here instead of each
    // failing on its own time limit.
    if (load(sine_module, "w470_sine") < 0)
        QSKIP("Qt Multimedia does not see the virtual source");
    cleanup();
}

void tst_w470_pulse::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        // Asks the server to end first and kills it after 5 s.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void tst_w470_pulse::cleanup()
{
    while (!m_loaded.isEmpty()) {
        // The entry is taken out before unload() runs, so the loop comes to its end even when
        // pactl fails.
        const auto [module, source] = m_loaded.takeLast();
        unload(module, source);
    }
}

bool tst_w470_pulse::pactl(const QStringList& args, QString* out)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start("pactl", args);
    // False on a time-out and also when pactl could not be started; in both cases *out stays
    // unchanged.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // Filled before the exit code is looked at, so a failed command can leave text here too.
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int tst_w470_pulse::load(const QString& module, const QByteArray& source)
{
    QStringList args{"load-module"};
    // One argument per word: sine_module gives five after "load-module".
    args << module.split(u' ');
    QString out;
    if (!pactl(args, &out))
        return -1;
    // pactl prints the index of the new module, which unload() needs later.
    const int index = out.toInt();
    // Recorded before the wait, so cleanup() removes the module even if its source never appears.
    m_loaded.append({index, source});
    QDeadlineTimer deadline(10000);
    // qWait() keeps the event loop going, so the timers of a waiting driver fire meanwhile.
    while (!listed(source) && !deadline.hasExpired())
        QTest::qWait(20);
    return listed(source) ? index : -1;
}

void tst_w470_pulse::unload(int module, const QByteArray& source)
{
    // The i-- makes the loop look again at the position that the next entry moved into. Called
    // from cleanup(), it usually finds nothing, since the entry is already taken.
    for (qsizetype i = 0; i < m_loaded.size(); ++i)
        if (m_loaded[i].first == module)
            m_loaded.removeAt(i--);
    pactl({"unload-module", QString::number(module)});
    QDeadlineTimer deadline(10000);
    // Returns only once the source is gone from the list or 10 s have passed. A running driver can
    // notice the loss during this wait.
    while (listed(source) && !deadline.hasExpired())
        QTest::qWait(20);
}

void tst_w470_pulse::sine_capture()
{
    QVERIFY(load(sine_module, "w470_sine") >= 0);
    device_w470 driver;
    status_log statuses(driver.kvr_device());
    // The fraction checks the truncation in clamp_rate(): 48000.9 has to come out as 48000.
    QVERIFY(driver.start("dev1", 48000.9));
    QCOMPARE(statuses.values(), (std::vector<int>{1, 2}));
    QCOMPARE(driver.kvr_device()->name(), QString("w470[dev1]"));
    QCOMPARE(driver.kvr_device()->id(), QString("dev1"));
    QCOMPARE(driver.rate(), 48000.0);
    QCOMPARE(driver.format().sampleFormat(), QAudioFormat::Float);
    // The sine source is mono, though the server reports 32 channels.
    QCOMPARE(driver.channel_count(), 1);
    // One second of mono Float: 48000 frames of 4 bytes.
    QCOMPARE(driver.ring()->capacity(), qint64(48000 * 4));
    QCOMPARE(driver.ring()->frame_size(), 4);
    QCOMPARE(driver.kvr_device()->count_ai(), size_t(1));
    kvr::hw::analog_input* input = driver.ai(0);
    QCOMPARE(input->name(), QString("intput 0"));
    QCOMPARE(input->scale(), 5.0);

    // A second of the published samples: the 440 Hz sine of amplitude 0.5
    // under the input's calibration.
    sample_log log(driver, 0);
    // The first block does not count, so the test waits for slightly more than one second of
    // sound.
    QTRY_VERIFY_WITH_TIMEOUT(log.samples() >= 48000, 20000);
    const std::vector<double> values = log.after_first();
    double peak = 0.0;
    int rising = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        peak = std::max(peak, std::abs(values[i]));
        // Adds 1 where the signal goes from below zero to zero or above, which a sine does once
        // per period.
        rising += values[i - 1] < 0.0 && values[i] >= 0.0;
    }
    const double seconds = double(values.size()) / 48000.0;
    // The source swings by 0.5. With a scale of 5, sensitivity and gain of 1 and no offset, the
    // expected peak would be 0.5 * 5 = 2.5; the check allows 2 % to either side.
    const double amplitude = 0.5 * input->scale() / (input->sensitivity() * input->gain()) - input->offset();
    QVERIFY2(std::abs(peak - amplitude) <= 0.02 * amplitude, qPrintable(QString::number(peak)));
    // The float source's own rounding of 440 Hz: a crossing either way.
    QVERIFY2(std::abs(rising / seconds - 440.0) <= 2.0 / seconds, qPrintable(QString::number(rising)));
    QVERIFY(driver.stop());
}

void tst_w470_pulse::null_source_gives_zeros()
{
    QVERIFY(load(null_module, "w470_null") >= 0);
    device_w470 driver;
    QVERIFY(driver.start("n", 48000));
    QCOMPARE(driver.kvr_device()->status_(), 2);
    QCOMPARE(driver.channel_count(), 2);
    QCOMPARE(driver.kvr_device()->count_ai(), size_t(2));
    QCOMPARE(driver.ai(1)->name(), QString("intput 1"));
    // Reads the second channel, so the split into two inputs is covered as well.
    sample_log log(driver, 1);
    // 9600 samples are 0.2 s of one channel at 48 kHz.
    QTRY_VERIFY_WITH_TIMEOUT(log.samples() >= 9600, 20000);
    for (double v : log.after_first())
        QCOMPARE(v, 0.0);
}

void tst_w470_pulse::first_listed_of_two()
{
    QVERIFY(load(null_module, "w470_null") >= 0);
    QVERIFY(load(sine_module, "w470_sine") >= 0);
    // The order in which the system lists the sources is not assumed: the test applies the
    // driver's own rule to the same list and tells the chosen source by its channel count.
    QStringList descriptions;
    QList<QByteArray> ids;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        descriptions << d.description();
        ids << d.id();
    }
    const int first = w470_rules::choose_input(descriptions);
    QVERIFY(first >= 0);
    // The null source has two channels, the sine one.
    const int expected = ids.at(first) == "w470_null" ? 2 : 1;
    device_w470 driver;
    QVERIFY(driver.start("two", 48000));
    QCOMPARE(driver.channel_count(), expected);
}

void tst_w470_pulse::waits_for_a_missing_source()
{
    device_w470 driver;
    status_log statuses(driver.kvr_device());
    // Attached before start(), so it counts the timer from its first timeout.
    QSignalSpy retries(reconnect_timer(driver), &QTimer::timeout);
    QVERIFY(!driver.start("later", 48000));
    QCOMPARE(driver.kvr_device()->status_(), 1);
    QCOMPARE(driver.kvr_device()->count_ai(), size_t(0));
    QVERIFY(driver.reconnect_pending());
    QTest::qWait(550);
    // At 100 ms each, about five retries fit into 550 ms. The bounds leave room for an inexact
    // timer and for the time each search takes.
    QVERIFY2(retries.count() >= 3 && retries.count() <= 6, qPrintable(QString::number(retries.count())));
    QCOMPARE(driver.kvr_device()->status_(), 1);
    QVERIFY(driver.reconnect_pending());

    // A source that appears later is taken up without the host.
    QVERIFY(load(null_module, "w470_null") >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(driver.kvr_device()->status_(), 2, 5000);
    QCOMPARE(driver.kvr_device()->name(), QString("w470[later]"));
    QVERIFY(driver.source());
    QVERIFY(!driver.reconnect_pending());
    // Every retry sets status 1 again, yet the log holds a single 1: a repeated value is not
    // announced.
    QCOMPARE(statuses.values(), (std::vector<int>{1, 2}));
}

void tst_w470_pulse::loss_and_return()
{
    int module = load(null_module, "w470_null");
    QVERIFY(module >= 0);
    device_w470 driver;
    QVERIFY(driver.start("lost", 48000));
    // Kept to show below that a reconnection leaves the input object in place, so a host's pointer
    // to it stays valid.
    kvr::analog_data* input = driver.ai(0);
    status_log statuses(driver.kvr_device());
    // Repeated, because a return has to leave the driver able to notice the next loss.
    for (int round = 0; round < 3; ++round) {
        statuses.clear();
        unload(module, "w470_null");
        QTRY_VERIFY_WITH_TIMEOUT(statuses.values().size() >= 2, 5000);
        // The 0 comes from run() as the data thread ends, the 1 from the first retry, which finds
        // no source.
        QCOMPARE(statuses.values(), (std::vector<int>{0, 1}));
        QVERIFY(!driver.source());
        {
            // The released source no longer floods the log.
            QTest::qWait(200);
            // Counting starts 200 ms after the loss was seen, so messages from the release itself
            // are left out.
            warning_counter warnings;
            QTest::qWait(500);
            QCOMPARE(warnings.count(), 0);
        }
        QCOMPARE(driver.kvr_device()->status_(), 1);
        // Between the timeout and the retry's own start of the timer nothing is pending for a
        // moment; the short wait bridges that gap.
        QVERIFY(driver.reconnect_pending() ||
                QTest::qWaitFor([&] { return driver.reconnect_pending(); }, 200));

        module = load(null_module, "w470_null");
        QVERIFY(module >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(driver.kvr_device()->status_(), 2, 5000);
        // The log was not cleared since the unloading, so it shows the whole round: lost,
        // searching, capturing.
        QCOMPARE(statuses.values(), (std::vector<int>{0, 1, 2}));
        // The same channel count keeps the inputs.
        QCOMPARE(driver.ai(0), input);
        sample_log log(driver, 0);
        // Two blocks show that the restarted thread delivers repeatedly, not just once.
        QTRY_VERIFY_WITH_TIMEOUT(log.blocks() >= 2, 10000);
    }
}

void tst_w470_pulse::idle_state_runs_the_cycle()
{
    QVERIFY(load(null_module, "w470_null") >= 0);
    device_w470 driver;
    QVERIFY(driver.start("idle", 48000));
    status_log statuses(driver.kvr_device());
    // Only the idle state counts as a loss; these two must change nothing.
    driver.set_state(QAudio::ActiveState);
    driver.set_state(QAudio::StoppedState);
    QVERIFY(driver.source());
    QVERIFY(statuses.values().empty());

    driver.set_state(QAudio::IdleState);
    // set_state() returns after the data thread has ended, so the 0 is already there. The retry
    // needs the event loop, which has not run since, so no 1 follows yet.
    QCOMPARE(statuses.values(), (std::vector<int>{0}));
    QVERIFY(!driver.source());
    QVERIFY(!driver.isRunning());
    QVERIFY(driver.reconnect_pending());
    // The device is still listed: the retry finds it at once.
    QTRY_COMPARE_WITH_TIMEOUT(driver.kvr_device()->status_(), 2, 5000);
    QCOMPARE(statuses.values(), (std::vector<int>{0, 1, 2}));
    QCOMPARE(driver.kvr_device()->name(), QString("w470[idle]"));
    QVERIFY(driver.isRunning());
}

void tst_w470_pulse::host_stop()
{
    int module = load(null_module, "w470_null");
    QVERIFY(module >= 0);
    {
        // The scope destroys this driver before the module is unloaded.
        device_w470 driver;
        QVERIFY(driver.start("s", 48000));
        QVERIFY(driver.stop());
        QVERIFY(!driver.source());
        QVERIFY(!driver.isRunning());
        QCOMPARE(driver.kvr_device()->status_(), 0);
        // Three reconnect intervals: a timer left running would have started the capture again by
        // now.
        QTest::qWait(300);
        QCOMPARE(driver.kvr_device()->status_(), 0);
        QVERIFY(!driver.reconnect_pending());
    }
    unload(module, "w470_null");

    // Stopped while waiting for the device, the driver stays stopped.
    device_w470 driver;
    QVERIFY(!driver.start("s", 48000));
    QVERIFY(driver.reconnect_pending());
    QVERIFY(driver.stop());
    QVERIFY(!driver.reconnect_pending());
    QVERIFY(load(null_module, "w470_null") >= 0);
    QTest::qWait(400);
    // Still 1 and not 0: no data thread was running, and only its end sets 0.
    QCOMPARE(driver.kvr_device()->status_(), 1);
    QVERIFY(!driver.source());

    // Stopped during the wait that follows a loss, too.
    QVERIFY(driver.start("s", 48000));
    driver.set_state(QAudio::IdleState);
    QVERIFY(driver.reconnect_pending());
    QVERIFY(driver.stop());
    QTest::qWait(400);
    // Here a thread had run, so its end left 0, and the cancelled retry does not replace it with
    // 1.
    QCOMPARE(driver.kvr_device()->status_(), 0);
    QVERIFY(!driver.source());
}

// Needs no display: a core application supplies the event loop that the timers and qWait() depend
// on.
QTEST_GUILESS_MAIN(tst_w470_pulse)
#include "tst_w470_pulse.moc"
