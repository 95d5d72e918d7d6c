// Modbus TCP client of point scripts: the time of one poll cycle over 100 single
// registers and over one 100-register multi-block, and script reads (getData) from
// a second thread while the object's thread polls.
// Each runs next to its floor in the same binary, against the same libmodbus
// server on 127.0.0.1:
//   poll cycles: a bare libmodbus client making the same reads one after another;
//   getData:     a mutex-guarded hash lookup of a JSON value.
#include "bench_floor.h"
#include <kvrd/engine/io/modbus/modbus_tcp_master.h>
#include <kvrd/engine/io/modbus/register_base.h>

#include "engine/io/modbus/query_read.h"

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QModbusTcpClient>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace kvrd::engine::io::modbus;

// Also the size of the block read in one request, so it must stay within the 125 registers Modbus
// allows per read, and within the 1000 the server maps.
constexpr int registerCount = 100;

// A libmodbus server in its own thread, serving any number of connections.
class loopback_server
{
public:
    // The thread starts last because its loop uses the context, the mapping and the listening
    // socket at once.
    loopback_server()
    {
        // Listening on port 0 lets the system pick a free port. The probe is closed before
        // libmodbus listens on the same number, which it could not bind while the probe held it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        context = modbus_new_tcp("127.0.0.1", port);
        // The arguments count coils, discrete inputs, holding registers and input registers: just
        // 1000 holding registers exist, all zero, so reads of another kind are answered with a
        // Modbus exception.
        mapping = modbus_mapping_new(0, 0, 1000, 0);
        listener = modbus_tcp_listen(context, 4);
        worker = std::thread([this] { run(); });
    }
    ~loopback_server()
    {
        // The thread notices the flag after at most one select timeout, about 20 ms when idle. It
        // must be joined before the sockets and the context are released, since it uses them
        // without a lock.
        stop = true;
        worker.join();
        for (int fd : clients)
            close(fd);
        close(listener);
        modbus_mapping_free(mapping);
        modbus_free(context);
    }

    int port = 0;

private:
    // One thread serves all connections in turn: each round waits for readable sockets, takes at
    // most one new connection and answers one request per readable client.
    void run()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop) {
            // Rebuilt in each round because select overwrites the set with the sockets that are
            // ready.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener, &readable);
            int top = listener;
            for (int fd : clients) {
                FD_SET(fd, &readable);
                top = std::max(top, fd);
            }
            // Set anew each time, as select may change it on Linux. The 20 ms limit is what lets
            // the loop see the stop flag when no traffic arrives.
            timeval wait{0, 20000};
            if (select(top + 1, &readable, nullptr, nullptr, &wait) <= 0)
                continue;
            // A connection accepted here was not in the set given to select, so the loop below
            // passes over it and its first request is read in a later round.
            if (FD_ISSET(listener, &readable))
                clients.push_back(accept(listener, nullptr, nullptr));
            for (auto it = clients.begin(); it != clients.end();) {
                if (!FD_ISSET(*it, &readable)) {
                    ++it;
                    continue;
                }
                // The single context is shared by all clients, so it has to be pointed at this
                // socket before both the receive and the reply.
                modbus_set_socket(context, *it);
                const int length = modbus_receive(context, query);
                // A negative length means an error or a closed connection. Erasing returns the
                // next position, so the loop continues without advancing again.
                if (length < 0) {
                    close(*it);
                    it = clients.erase(it);
                    continue;
                }
                // libmodbus returns 0 for a request that is to be ignored; it gets no reply, but
                // the connection stays.
                if (length > 0)
                    modbus_reply(context, query, length, mapping);
                ++it;
            }
        }
    }

    modbus_t* context = nullptr;
    modbus_mapping_t* mapping = nullptr;
    int listener = -1;
    // Touched by the worker alone until it is joined, which is why it needs no mutex.
    std::vector<int> clients;
    std::atomic<bool> stop{false};
    std::thread worker;
};

loopback_server* server = nullptr;
// Each floor is stored by its own benchmark and read by the one it is compared with, so the floors
// have to run first.
FloorTime floorSinglesNs;
FloorTime floorBlockNs;
FloorTime floorGetDataNs;

// Call it after the measuring loop, when the iteration count is final. The division is in floating
// point, so fractions of a nanosecond survive: 100 ns over 8 iterations gives 12.5.
double nsPerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations());
}

// The name follows the address, so "r42" is the register at address 42; the script-read benchmark
// looks it up by that name.
QJsonObject singleEntry(int address)
{
    return {{QStringLiteral("regName"), QStringLiteral("r%1").arg(address)},
            {QStringLiteral("regAddress"), address},
            {QStringLiteral("regMode"), QStringLiteral("holdingRegisters")},
            {QStringLiteral("polling"), true}};
}

// Covers the same addresses as the single entries, 0 to 99, as one entry at address 0 whose
// members differ by their offset.
QJsonObject blockEntry()
{
    QJsonArray members;
    for (int i = 0; i < registerCount; ++i)
        members.append(QJsonObject{{QStringLiteral("regName"), QStringLiteral("m%1").arg(i)},
                                   {QStringLiteral("regOffset"), i}});
    return {{QStringLiteral("regName"), QStringLiteral("block")},
            {QStringLiteral("regAddress"), 0},
            {QStringLiteral("regMode"), QStringLiteral("holdingRegisters")},
            {QStringLiteral("multi"), true},
            {QStringLiteral("polling"), true},
            {QStringLiteral("registersArray"), members}};
}

// The floor: the same reads by a bare libmodbus client.
void bareReads(benchmark::State& state, bool block, FloorTime& floorNs)
{
    modbus_t* context = modbus_new_tcp("127.0.0.1", server->port);
    modbus_set_slave(context, 255);
    if (modbus_connect(context) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    // Room for the whole block; the single reads reuse the first word.
    uint16_t words[registerCount];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (block) {
            benchmark::DoNotOptimize(modbus_read_registers(context, 0, registerCount, words));
        } else {
            // Each read waits for its answer before the next is sent, so an iteration costs 100
            // round trips here against one for the block.
            for (int i = 0; i < registerCount; ++i)
                benchmark::DoNotOptimize(modbus_read_registers(context, i, 1, words));
        }
    }
    floorNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    modbus_close(context);
    modbus_free(context);
}

void BM_floor_bareReads_100Singles(benchmark::State& state)
{
    bareReads(state, false, floorSinglesNs);
}

void BM_floor_bareReads_100Block(benchmark::State& state)
{
    bareReads(state, true, floorBlockNs);
}

// One poll cycle of the client's registers over a Qt Modbus client.
void pollCycles(benchmark::State& state, const QList<QJsonObject>& entries, double floorNs)
{
    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, server->port);
    QEventLoop loop;
    // Any state change ends the event loop; the loop below then looks at the state and waits on
    // while the client is still connecting. This handles success and failure alike.
    QObject::connect(&client, &QModbusDevice::stateChanged, &loop, &QEventLoop::quit);
    client.connectDevice();
    while (client.state() == QModbusDevice::ConnectingState)
        loop.exec();
    if (client.state() != QModbusDevice::ConnectedState) {
        state.SkipWithError("no connection");
        return;
    }
    QObject owner;
    auto* registers = new QList<register_base*>;
    for (const QJsonObject& entry : entries)
        registers->append(new register_base(entry, &owner));
    // Taken before the list is handed to the cycle. The last register's completion signal is what
    // wakes the loop; with the block there is one entry, which is also the last.
    register_base* last = registers->last();
    query_read cycle(registers, &client);
    QObject::connect(last, &register_base::readingCompleted, &loop, &QEventLoop::quit);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cycle.startReading();
        // Asks the cycle itself whether it is done, so a wake-up that comes while it is still
        // running leads to another wait, and a cycle already finished is not waited for.
        while (cycle.isRunning())
            loop.exec();
    }
    const double ns = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    // The ratio is reported only for a positive floor, which avoids dividing by zero.
    if (floorNs > 0)
        state.counters["ratio_to_floor"] = ns / floorNs;
    client.disconnectDevice();
}

void BM_pollCycle_100Singles(benchmark::State& state)
{
    QList<QJsonObject> entries;
    for (int i = 0; i < registerCount; ++i)
        entries.append(singleEntry(i));
    pollCycles(state, entries, floorSinglesNs);
}

void BM_pollCycle_100Block(benchmark::State& state)
{
    pollCycles(state, {blockEntry()}, floorBlockNs);
}

// The mutex is taken and released in each iteration with no other thread competing, so this is the
// cost of a lookup without contention.
void BM_floor_lockedLookup(benchmark::State& state)
{
    QMutex mutex;
    QHash<QString, QJsonValue> table;
    for (int i = 0; i < registerCount; ++i)
        table.insert(QStringLiteral("r%1").arg(i), i);
    const QString name = QStringLiteral("r42");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QMutexLocker lock(&mutex);
        benchmark::DoNotOptimize(table.value(name));
    }
    floorGetDataNs = nsPerIteration(state, std::chrono::steady_clock::now() - start);
}

// getData from this thread while the client polls 100 registers every 10 ms in its own.
void BM_getData_underPolling(benchmark::State& state)
{
    QThread objectThread;
    objectThread.start();
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto* master = new modbus_tcp_master;
    master->moveToThread(&objectThread);
    QJsonArray entries;
    for (int i = 0; i < registerCount; ++i)
        entries.append(singleEntry(i));
    master->setModbusConfig(QJsonObject{{QStringLiteral("port"), server->port},
                                        {QStringLiteral("pollPeriod"), 10},
                                        {QStringLiteral("registers"), entries}});
    // The connection state belongs to the object's thread: ask there.
    bool connected = false;
    // Up to 500 tries with 10 ms between them, so the wait is bounded at roughly 5 seconds plus
    // the calls themselves.
    for (int waited = 0; !connected && waited < 500; ++waited) {
        // The call runs in the object's thread and blocks this one until the answer is written.
        // From the object's own thread the same call would deadlock.
        QMetaObject::invokeMethod(master, &modbus_tcp_master::isConnected, Qt::BlockingQueuedConnection,
                                  &connected);
        QThread::msleep(10);
    }

    const QString name = QStringLiteral("r42");
    const auto start = std::chrono::steady_clock::now();
    // A direct call, not a queued one, so the time contains whatever the reader waits for the
    // polling thread.
    for (auto _ : state)
        benchmark::DoNotOptimize(master->getData(name));
    const double ns = nsPerIteration(state, std::chrono::steady_clock::now() - start);
    if (floorGetDataNs > 0)
        state.counters["ratio_to_floor"] = ns / floorGetDataNs;

    // The object is deleted in the thread it lives in, and blocking makes sure that is done before
    // the thread is told to quit. The thread must have finished before its QThread is destroyed.
    QMetaObject::invokeMethod(
        master, [master] { delete master; }, Qt::BlockingQueuedConnection);
    objectThread.quit();
    objectThread.wait();
}

} // namespace

// Benchmarks run in the order they are registered, so each floor stands before the benchmark that
// divides by it.
BENCHMARK(BM_floor_bareReads_100Singles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_pollCycle_100Singles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_floor_bareReads_100Block)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_pollCycle_100Block)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_floor_lockedLookup);
// Wall-clock time, since the CPU time of this thread would leave out the time it sleeps on a lock.
BENCHMARK(BM_getData_underPolling)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The registers' log lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Lives until main returns, so the server outlasts all benchmarks that connect to it.
    loopback_server loopback;
    server = &loopback;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
