// End to end at 32 channels x 51.2 kHz from the zevaziru simulator: the CPU
// time of the driver's data thread per second of stream, next to the floor of
// a thread that reads the same bytes from a socket the same way (every
// 10 ms) without decoding or handing them on; and the time a stop takes while
// streaming, next to the join of that reading thread.
#include "rivulet_device.h"
#include "zevaziru_simulator.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <memory>

namespace {

constexpr int channels = 32;
constexpr double rate = 51200;
constexpr int stream_ms = 3000;

double g_floor_cpu = 0;

// CPU seconds of a thread, read from another one.
double cpu_seconds(pthread_t thread)
{
    clockid_t clock;
    timespec t{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int start_service(Zevaziru_simulator& sim)
{
    return sim.call([](Zevaziru_service& s) {
        s.set_rate(rate);
        return s.add_slot(channels, Zevaziru_slot_server::Signal::counter);
    });
}

// Reads whatever arrived every 10 ms and drops it.
class plain_reader : public QThread
{
public:
    explicit plain_reader(int port) : m_port(port) {}
    std::atomic<bool> running{true};
    std::atomic<qint64> bytes{0};
    std::atomic<pthread_t> native{};

protected:
    void run() override
    {
        native = pthread_self();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port), QIODevice::ReadOnly);
        std::vector<char> buffer;
        while (running) {
            const qint64 n = socket.bytesAvailable();
            if (n > 0) {
                buffer.resize(size_t(n));
                bytes += socket.read(buffer.data(), n);
            }
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
    }

private:
    const int m_port;
};

void socket_read_floor(benchmark::State& state)
{
    Zevaziru_simulator sim;
    const int port = start_service(sim);
    for (auto _ : state) {
        plain_reader reader(port);
        reader.start(QThread::HighestPriority);
        pump(200);
        const double cpu0 = cpu_seconds(reader.native);
        const qint64 bytes0 = reader.bytes;
        pump(stream_ms);
        const double cpu = cpu_seconds(reader.native) - cpu0;
        const double seconds = double(reader.bytes - bytes0) / (4.0 * channels * rate);
        reader.running = false;
        reader.wait();
        g_floor_cpu = cpu / seconds;
        state.SetIterationTime(cpu);
        state.counters["cpu_per_stream_s"] = g_floor_cpu;
    }
}
BENCHMARK(socket_read_floor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void driver_data_thread(benchmark::State& state)
{
    Zevaziru_simulator sim;
    start_service(sim);
    for (auto _ : state) {
        Rivulet_device driver;
        std::atomic<pthread_t> native{};
        QObject::connect(
            &driver, &QThread::started, &driver, [&native] { native = pthread_self(); },
            Qt::DirectConnection);
        std::atomic<qint64> samples{0};
        QObject::connect(
            driver.kvr_device(), &kvr::device::recieved_data, driver.kvr_device(),
            [&samples](kvr::device* d) {
                if (d->count_ai() > 0)
                    samples += qint64(d->ai(0)->size());
            },
            Qt::DirectConnection);
        driver.start(sim.identifier(0), rate);
        QElapsedTimer up;
        up.start();
        while (driver.kvr_device()->status_() != 2 && up.elapsed() < 5000)
            pump(10);
        pump(200);
        const double cpu0 = cpu_seconds(native);
        const qint64 samples0 = samples;
        pump(stream_ms);
        const double cpu = cpu_seconds(native) - cpu0;
        const double seconds = double(samples - samples0) / rate;
        driver.stop();
        state.SetIterationTime(cpu);
        state.counters["cpu_per_stream_s"] = cpu / seconds;
        if (g_floor_cpu > 0)
            state.counters["ratio_to_floor"] = cpu / seconds / g_floor_cpu;
    }
}
BENCHMARK(driver_data_thread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double g_floor_stop_ms = 0;

// The floor of a stop: a reading thread of the same pace told to end, and
// joined.
void thread_stop_floor(benchmark::State& state)
{
    Zevaziru_simulator sim;
    const int port = start_service(sim);
    for (auto _ : state) {
        plain_reader reader(port);
        reader.start(QThread::HighestPriority);
        pump(300);
        QElapsedTimer clock;
        clock.start();
        reader.running = false;
        reader.wait();
        g_floor_stop_ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(g_floor_stop_ms / 1e3);
    }
}
BENCHMARK(thread_stop_floor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The driver's stop() and destruction while it streams: neither waits for the
// service.
void driver_stop(benchmark::State& state)
{
    Zevaziru_simulator sim;
    start_service(sim);
    for (auto _ : state) {
        auto driver = std::make_unique<Rivulet_device>();
        driver->start(sim.identifier(0), rate);
        QElapsedTimer up;
        up.start();
        while (driver->kvr_device()->status_() != 2 && up.elapsed() < 5000)
            pump(10);
        pump(100);
        QElapsedTimer clock;
        clock.start();
        driver->stop();
        driver.reset();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        if (g_floor_stop_ms > 0)
            state.counters["ratio_to_floor"] = ms / g_floor_stop_ms;
    }
}
BENCHMARK(driver_stop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
