// Recording 16 channels at 51.2 kHz into the WAV writer, next to two floors:
// the same interleaving and float conversion written through a buffered
// QFile (the page cache), and a raw write of as many ready bytes straight to
// the disk (O_DIRECT: no conversion, no interleaving, no page cache, the
// disk's own speed); each row's time is the wall time of one recorded second,
// the file restarts every 30 s included alike. Reading frames back through
// the WAV reader, next to a raw read and conversion of the same bytes;
// playing the recording at the scripts' speed 1000, with and without a
// consumer.
#include "bench_floor.h"
#include "kvr_hw/analog_input.h"
#include "kvr_hw/player.h"
#include "kvr_hw/player_file_wav.h"
#include "kvr_hw/recorder_wav.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int channels = 16;
constexpr double rate = 51200;
constexpr size_t block_frames = 5120; // 0.1 s
constexpr size_t block_bytes = block_frames * channels * 4;
constexpr int blocks_per_second = 10;
// Recording seconds after which the file is started again, so the disk
// footprint stays bounded (about 100 MB).
constexpr int seconds_per_file = 30;

using clock_type = std::chrono::steady_clock;

double seconds_of(clock_type::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A device with 16 channels whose blocks hold 0.1 s of distinct values.
struct source
{
    source()
    {
        device.set_name("bench");
        device.set_rate(rate);
        for (int c = 0; c < channels; ++c) {
            auto* ch = new kvr::analog_data(&device);
            device.add_ai(ch);
            std::vector<double> block(block_frames);
            for (size_t i = 0; i < block_frames; ++i)
                block[i] = double((i * 2654435761u + c) % 65536) / 8192.0 - 4.0;
            ch->set_data(block.begin(), block.end());
            inputs.push_back(ch);
        }
    }
    // The delivery of one block: what a driver does after its inputs published.
    void deliver()
    {
        device.lock_ai();
        device.emit_received_data();
        device.unlock_ai();
    }
    kvr::device device;
    std::vector<kvr::analog_data*> inputs;
};

FloorTime g_write_floor_s;
FloorTime g_disk_floor_s;
FloorTime g_read_floor_fps;

// Runs `second` once an iteration and `restart` after every 30th, timing
// both: the wall seconds of one recorded second, as the iteration's (manual)
// time and as wall_s_per_recorded_s.
template <typename Second, typename Restart>
double recorded_seconds(benchmark::State& state, Second&& second, Restart&& restart)
{
    int seconds = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        second();
        if (++seconds == seconds_per_file) {
            seconds = 0;
            restart();
        }
        const auto t = clock_type::now() - t0;
        elapsed += t;
        state.SetIterationTime(seconds_of(t));
    }
    const double per_second = seconds_of(elapsed) / double(state.iterations());
    state.counters["wall_s_per_recorded_s"] = per_second;
    return per_second;
}

// Interleaves the channels' blocks into floats and writes them through a
// buffered QFile: the bytes the recorder produces, with no recorder; a new
// file every 30 s, as the recorder's restart makes one.
void BM_record_floor_raw_write(benchmark::State& state)
{
    source s;
    QTemporaryDir dir;
    const QString path = dir.filePath("raw.bin");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<char> bytes(block_bytes);
    g_write_floor_s = recorded_seconds(
        state,
        [&] {
            for (int b = 0; b < blocks_per_second; ++b) {
                char* out = bytes.data();
                for (size_t i = 0; i < block_frames; ++i)
                    for (int c = 0; c < channels; ++c) {
                        qToLittleEndian(float((*s.inputs[size_t(c)])[i]), out);
                        out += 4;
                    }
                file.write(bytes.data(), qint64(bytes.size()));
            }
        },
        [&] {
            file.close();
            QFile::remove(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        });
}
BENCHMARK(BM_record_floor_raw_write)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The disk's own speed for the same bytes: ready blocks written with
// O_DIRECT, past the page cache, ten a recorded second; a new file every
// 30 s.
void BM_record_floor_disk_write(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("disk.bin"));
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, block_bytes) != 0) {
        state.SkipWithError("no aligned buffer");
        return;
    }
    const std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(memory), &std::free);
    std::memset(block.get(), 0x5a, block_bytes);
    const auto open_file = [&] {
        return ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT, 0600);
    };
    int fd = open_file();
    if (fd < 0) {
        state.SkipWithError("the file system refuses O_DIRECT");
        return;
    }
    bool failed = false;
    g_disk_floor_s = recorded_seconds(
        state,
        [&] {
            for (int b = 0; b < blocks_per_second; ++b)
                failed = failed || ::write(fd, block.get(), block_bytes) != ssize_t(block_bytes);
        },
        [&] {
            ::close(fd);
            ::unlink(path.constData());
            fd = open_file();
        });
    ::close(fd);
    if (failed || fd < 0)
        state.SkipWithError("a direct write failed");
}
BENCHMARK(BM_record_floor_disk_write)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One recorded second per iteration through recorder_wav: x_floor is its
// time over the page-cache floor's, x_disk over the disk floor's.
void BM_record_wav(benchmark::State& state)
{
    source s;
    QTemporaryDir dir;
    auto recorder = std::make_unique<kvr::hw::recorder_wav>(s.inputs, 0.0);
    const auto restart = [&] {
        recorder->finish_writing(true);
        QFile::remove(dir.filePath("bench.wav"));
        recorder->start(0, QString(), dir.path(), "bench");
        s.deliver(); // opens the file
    };
    restart();
    const double per_second = recorded_seconds(
        state,
        [&] {
            for (int b = 0; b < blocks_per_second; ++b)
                s.deliver();
        },
        restart);
    recorder->finish_writing(true);
    if (g_write_floor_s > 0)
        state.counters["x_floor"] = per_second / g_write_floor_s;
    if (g_disk_floor_s > 0)
        state.counters["x_disk"] = per_second / g_disk_floor_s;
}
BENCHMARK(BM_record_wav)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A 10 s recording of the 16 channels, made once.
QString recording_path()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        source s;
        kvr::hw::recorder_wav r(s.inputs, 0.0);
        r.start(10.0, QString(), dir.path(), "read");
        for (int b = 0; b < 10 * blocks_per_second + 1; ++b)
            s.deliver();
        return dir.filePath("read.wav");
    }();
    return path;
}

// Reads the sample bytes of the recording block by block with QFile and
// widens them to doubles.
void BM_read_floor_raw(benchmark::State& state)
{
    QFile file(recording_path());
    file.open(QIODevice::ReadOnly);
    const qint64 data_start = 124;
    std::vector<char> bytes(block_frames * channels * 4);
    std::vector<double> out(block_frames * channels);
    file.seek(data_start);
    quint64 frames = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        qint64 n = file.read(bytes.data(), qint64(bytes.size()));
        if (n < qint64(bytes.size())) {
            file.seek(data_start);
            n = file.read(bytes.data(), qint64(bytes.size()));
        }
        const size_t values = size_t(n) / 4;
        for (size_t i = 0; i < values; ++i)
            out[i] = double(qFromLittleEndian<float>(bytes.data() + 4 * i));
        benchmark::DoNotOptimize(out.data());
        elapsed += clock_type::now() - t0;
        frames += values / channels;
    }
    const double floor_fps = double(frames) / seconds_of(elapsed);
    g_read_floor_fps = floor_fps;
    state.counters["frames_per_s"] = floor_fps;
}
BENCHMARK(BM_read_floor_raw)->MinTime(1.0);

// The positional read of the WAV reader, 0.1 s per call, cycling through the file.
void BM_read_wav_frames(benchmark::State& state)
{
    kvr::hw::player_file_wav reader(nullptr, recording_path());
    std::vector<double> out(block_frames * channels);
    quint64 pos = 0;
    quint64 frames = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        quint64 count = block_frames;
        reader.get_data(out.data(), pos, count, true);
        benchmark::DoNotOptimize(out.data());
        elapsed += clock_type::now() - t0;
        frames += count;
    }
    const double fps = double(frames) / seconds_of(elapsed);
    state.counters["frames_per_s"] = fps;
    if (fps > 0)
        state.counters["x_floor"] = g_read_floor_fps / fps;
}
BENCHMARK(BM_read_wav_frames)->MinTime(1.0);

// One whole playback of the 10 s recording per iteration at speed 1000, the
// pace the script engine sets: recording seconds per wall second. With a
// consumer, a slot on every delivered block touches every input's block the
// way the lightest analysis would.
void BM_playback_speed_1000(benchmark::State& state)
{
    const bool consumer = state.range(0) != 0;
    kvr::hw::player p;
    p.start(recording_path(), -1.0);
    p.set_parameter(3, 1000.0);
    double sum = 0;
    if (consumer) {
        QObject::connect(
            p.kvr_device(), &kvr::device::recieved_data, p.kvr_device(),
            [&p, &sum] {
                for (int c = 0; c < p.channel_count(); ++c)
                    sum += p.ai(c)->back_value();
            },
            Qt::DirectConnection);
    }
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        p.start(recording_path(), 0.0);
        p.wait();
        const auto t = clock_type::now() - t0;
        elapsed += t;
        state.SetIterationTime(seconds_of(t));
    }
    benchmark::DoNotOptimize(sum);
    state.counters["recording_s_per_wall_s"] = 10.0 * double(state.iterations()) / seconds_of(elapsed);
}
BENCHMARK(BM_playback_speed_1000)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
