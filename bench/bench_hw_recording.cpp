// Recording 16 channels at 51.2 kHz into the WAV writer, next to a raw
// buffered write of the same bytes; reading frames back through the WAV
// reader, next to a raw read and conversion of the same bytes; playing the
// recording at the scripts' speed 1000, with and without a consumer.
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
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int channels = 16;
constexpr double rate = 51200;
constexpr size_t block_frames = 5120; // 0.1 s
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
FloorTime g_read_floor_fps;

// Interleaves the channels' blocks into floats and writes them through a
// buffered QFile: the bytes the recorder produces, with no recorder.
void BM_record_floor_raw_write(benchmark::State& state)
{
    source s;
    QTemporaryDir dir;
    QFile file(dir.filePath("raw.bin"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<char> bytes(block_frames * channels * 4);
    int seconds = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int b = 0; b < blocks_per_second; ++b) {
            char* out = bytes.data();
            for (size_t i = 0; i < block_frames; ++i)
                for (int c = 0; c < channels; ++c) {
                    qToLittleEndian(float((*s.inputs[size_t(c)])[i]), out);
                    out += 4;
                }
            file.write(bytes.data(), qint64(bytes.size()));
        }
        elapsed += clock_type::now() - t0;
        if (++seconds == seconds_per_file) {
            seconds = 0;
            file.resize(0);
            file.seek(0);
        }
    }
    const double floor_s = seconds_of(elapsed) / double(state.iterations());
    g_write_floor_s = floor_s;
    state.counters["cpu_s_per_recorded_s"] = floor_s;
}
BENCHMARK(BM_record_floor_raw_write)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One recorded second per iteration through recorder_wav.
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
    int seconds = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int b = 0; b < blocks_per_second; ++b)
            s.deliver();
        elapsed += clock_type::now() - t0;
        if (++seconds == seconds_per_file) {
            seconds = 0;
            restart();
        }
    }
    recorder->finish_writing(true);
    const double per_second = seconds_of(elapsed) / double(state.iterations());
    state.counters["cpu_s_per_recorded_s"] = per_second;
    if (g_write_floor_s > 0)
        state.counters["x_floor"] = per_second / g_write_floor_s;
}
BENCHMARK(BM_record_wav)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
