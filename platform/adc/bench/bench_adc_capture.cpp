// Capture of a full cluster, 32 units of 16 inputs with 24-bit samples, 256
// samples per packet: per iteration one packet of every unit is collected and
// the aligned, calibrated frames are taken with run(). The floor is a plain loop
// that unpacks the same bytes into doubles, channel after channel, with no
// alignment, calibration or interleaving.
#include "kvr_adc/kvr_master.h"
#include "kvr_adc/kvr_slave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int Units = 32;
constexpr int Inputs = 16;
constexpr int Samples = 256;

// Nanoseconds per value of the floor, for the ratio of the capture to it.
double g_floor_ns = 0;

void configure(ADC::ADC& adc)
{
    auto& m = adc.mainModule;
    m.inputChannels = Inputs;
    m.tachoChannels = 0;
    m.samplesPerPacket = Samples;
    m.depthCode = 1;
    m.sampleRate = 25600;
    for (int c = 0; c < Inputs; ++c) {
        ADC::ADCChannel ch;
        ch.kind = ADC::ADCChannel::KindInput;
        ch.calibrationOffset = 0.001 * c;
        ch.calibrationScale = 1.0 / 8388608.0;
        m.channels.append(ch);
    }
}

QByteArray packet(int unit)
{
    ADC::ADC shape(0);
    configure(shape);
    QByteArray p(int(shape.mainModule.packetSize()), '\0');
    for (qsizetype i = 4; i < p.size(); ++i)
        p[i] = char((i * 131 + unit * 7) & 0xff);
    return p;
}

void setCounter(QByteArray& p, quint32 counter)
{
    char* d = p.data();
    for (int i = 0; i < 4; ++i)
        d[i] = char(counter >> (8 * i));
}

double nsPerValue(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (double(state.iterations()) * Units * Inputs * Samples);
}

void plain_unpack(benchmark::State& state)
{
    std::vector<QByteArray> packets;
    for (int u = 0; u < Units; ++u)
        packets.push_back(packet(u));
    std::vector<double> out(std::size_t(Units) * Inputs * Samples);
    const std::size_t tachoBytes = (Samples + 7) / 8;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        double* dst = out.data();
        for (const QByteArray& p : packets) {
            const auto* src = reinterpret_cast<const unsigned char*>(p.constData()) + 4 + tachoBytes;
            for (int c = 0; c < Inputs; ++c) {
                ++src; // status byte
                for (int s = 0; s < Samples; ++s, src += 3) {
                    const std::uint32_t raw =
                        std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8 | std::uint32_t(src[2]) << 16;
                    *dst++ = double(std::int32_t(raw << 8) >> 8);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    g_floor_ns = nsPerValue(state, std::chrono::steady_clock::now() - begin);
    state.SetItemsProcessed(state.iterations() * Units * Inputs * Samples);
}
BENCHMARK(plain_unpack);

void capture_cluster(benchmark::State& state)
{
    WRAPPERS::KVR::kvr_master master(1);
    configure(master);
    std::vector<std::unique_ptr<WRAPPERS::KVR::kvr_slave>> slaves;
    QList<ADC::ADC*> slaveList;
    for (int u = 1; u < Units; ++u) {
        slaves.push_back(std::make_unique<WRAPPERS::KVR::kvr_slave>(quint16(u + 1)));
        configure(*slaves.back());
        slaveList << slaves.back().get();
    }
    if (!master.prepareCapture(slaveList)) {
        state.SkipWithError("prepareCapture failed");
        return;
    }
    std::vector<QByteArray> packets;
    for (int u = 0; u < Units; ++u)
        packets.push_back(packet(u));
    std::vector<double> out;
    quint32 counter = 0;
    bool lost = false;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int u = 0; u < Units; ++u) {
            // The wrapper has let go of last round's packet, so this writes in place.
            setCounter(packets[std::size_t(u)], counter);
            lost |= u == 0 ? master.collectPacket(packets[0])
                           : master.collectSlavePacket(slaveList[u - 1], packets[std::size_t(u)]);
        }
        ++counter;
        benchmark::DoNotOptimize(master.run(&out, 1));
        benchmark::DoNotOptimize(out.data());
    }
    const double ns = nsPerValue(state, std::chrono::steady_clock::now() - begin);
    if (lost)
        state.SkipWithError("data were lost");
    if (g_floor_ns > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns;
    state.SetItemsProcessed(state.iterations() * Units * Inputs * Samples);
}
BENCHMARK(capture_cluster);

} // namespace

BENCHMARK_MAIN();
