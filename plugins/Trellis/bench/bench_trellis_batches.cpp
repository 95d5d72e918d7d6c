// Batch emission of a full cluster, 32 units of 16 inputs with 24-bit samples
// at 51.2 kHz, 256 samples per packet: per iteration one packet of every unit
// goes through the runtime's packet path and one batch is emitted and
// acknowledged. The floor hands the same packets to the capture wrappers
// directly and takes the frames with run(). Both are reported per stream
// second (200 packets of every unit) and the runtime as a ratio to the floor.
#include "trellis_runtime.h"

#include "kvr_adc/kvr_master.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

// Unit 0 holds the master wrapper and the other 31 are its slaves. Both measured paths take their
// packets from the same vector and the same member adcs, so the two benchmarks feed identical
// input.
class Trellis_runtime_bench
{
public:
    static constexpr int Units = 32;
    static constexpr int Inputs = 16;
    static constexpr int Samples = 256;
    static constexpr int PacketsPerSecond = 51200 / Samples;

    Trellis_runtime runtime;
    std::vector<QByteArray> packets;
    quint32 counter = 0;

    Trellis_runtime_bench()
    {
        QList<ADC::ADC*> slaves;
        for (int i = 0; i < Units; ++i) {
            auto* m = new Trellis_runtime::Member;
            m->index = i;
            m->selector = QString::number(1000 + i);
            runtime.members.append(m);
            // connectMember comes before the module fields are filled in, because m->adc is
            // dereferenced right after it.
            runtime.connectMember(m, false);
            auto& main = m->adc->mainModule;
            main.inputChannels = Inputs;
            main.samplesPerPacket = Samples;
            main.depthCode = 1;
            main.sampleRate = 51200;
            main.state = ADC::modules::module_main::StateAcquiring;
            for (int c = 0; c < Inputs; ++c) {
                ADC::ADCChannel ch;
                ch.kind = ADC::ADCChannel::KindInput;
                // 8388608 is 2^23, so the scale is one step of a signed 24-bit sample relative to
                // full scale.
                ch.calibrationScale = 1.0 / 8388608.0;
                main.channels.append(ch);
            }
            if (i > 0)
                slaves.append(m->adc);
            // The size is asked for after the channels and sample count are in place. Bytes 0 to 3
            // are left for stamp(); the rest is a fixed pattern that differs per unit: byte 4 is
            // 524 & 0xff = 12 for unit 0 and 531 & 0xff = 19 for unit 1.
            QByteArray p(int(main.packetSize()), '\0');
            for (qsizetype b = 4; b < p.size(); ++b)
                p[b] = char((b * 131 + i * 7) & 0xff);
            packets.push_back(p);
        }
        master()->prepareCapture(slaves);
        runtime.acquiring = true;
    }

    WRAPPERS::KVR::kvr_master* master() const
    {
        return static_cast<WRAPPERS::KVR::kvr_master*>(runtime.members.constFirst()->adc);
    }

    // Writes one counter value into every unit's packet, low byte first: 258 becomes 2, 1, 0, 0.
    // It is raised afterwards, so the first round carries 0 and each later round one more.
    void stamp()
    {
        for (QByteArray& p : packets)
            for (int i = 0; i < 4; ++i)
                p[i] = char(counter >> (8 * i));
        ++counter;
    }

    void throughRuntime()
    {
        stamp();
        for (int i = 0; i < Units; ++i)
            runtime.receivePacket(runtime.members.at(i), packets[std::size_t(i)]);
        runtime.emitAvailable();
        runtime.acknowledgeSamples();
    }

    // The master's own packet goes in first, then the slaves' in member order, and run() comes
    // last, when every unit has delivered its packet for this counter.
    void captureAlone(std::vector<double>* samples)
    {
        stamp();
        master()->collectPacket(packets[0]);
        for (int i = 1; i < Units; ++i)
            master()->collectSlavePacket(runtime.members.at(i)->adc, packets[std::size_t(i)]);
        master()->run(samples, 1);
    }
};

namespace {

// Left by capture_alone, which is registered first. It stays 0 when a filter skips that benchmark,
// and runtime_batches then reports no ratio.
double g_floor_ns = 0;

double nsPerStreamSecond(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    // One iteration is one packet per unit, so the mean is scaled by 200: 50 ms over 1000
    // iterations is 50 us each, or 10 ms per stream second.
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations()) * Trellis_runtime_bench::PacketsPerSecond;
}

void capture_alone(benchmark::State& state)
{
    Trellis_runtime_bench bench;
    std::vector<double> samples;
    // The clock starts after the bench is built, which keeps the setup of 32 units out of the
    // figure.
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench.captureAlone(&samples);
        benchmark::DoNotOptimize(samples.data());
    }
    g_floor_ns = nsPerStreamSecond(state, std::chrono::steady_clock::now() - begin);
    state.counters["ms_per_stream_second"] = g_floor_ns / 1e6;
}
BENCHMARK(capture_alone);

void runtime_batches(benchmark::State& state)
{
    Trellis_runtime_bench bench;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        bench.throughRuntime();
    const double ns = nsPerStreamSecond(state, std::chrono::steady_clock::now() - begin);
    state.counters["ms_per_stream_second"] = ns / 1e6;
    if (g_floor_ns > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns;
}
BENCHMARK(runtime_batches);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
