/*
 * Queues raw packets per member, matches them by counter and turns complete sets into one
 * interleaved array of doubles. layoutOf checks a configured unit and copies what decoding needs;
 * prepare then gives each layout a queue and a range of columns. After that, collect only checks
 * and queues, while run drops unmatched packets, moves matched ones out and has decode write each
 * member into its own columns. The layouts are snapshots, so a changed unit configuration takes
 * effect only after another layoutOf and prepare.
 */
#include "capture_aligner.h"

#include "wire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace WRAPPERS::KVR {

namespace {

// Memory bound of all queued packets of one capture.
constexpr qint64 QueueBytes = 128 * 1024 * 1024;

quint32 counterOf(const QByteArray& packet)
{
    return ADC::wire::le(packet.constData(), 4);
}

// The wrapped difference, read as signed, keeps the order across the 32-bit rollover: 0xFFFFFFFF
// comes before 0 because the difference is -1. A plain a < b would take the rollover for a
// restart. The answer is meaningful only for counters less than 2^31 apart.
bool before(quint32 a, quint32 b)
{
    return std::int32_t(a - b) < 0;
}

} // namespace

std::optional<capture_aligner::layout> capture_aligner::layoutOf(const ADC::modules::module_main& unit)
{
    if (unit.samplesPerPacket == 0 || unit.depthCode > 2 || unit.inputChannels + unit.tachoChannels == 0 ||
        unit.channels.size() != unit.inputChannels + unit.tachoChannels)
        return std::nullopt;
    layout l;
    l.inputs = unit.inputChannels;
    l.tachos = unit.tachoChannels;
    l.bytes = unit.bytesPerSample();
    l.samples = unit.samplesPerPacket;
    l.tachoBytes = unit.tachoBytes();
    l.packetSize = unit.packetSize();
    // The input channels come first in channels, and the size check above keeps the index in
    // range. A NaN or infinite calibration value rejects the unit, since it would spoil every
    // sample of that channel.
    for (int c = 0; c < l.inputs; ++c) {
        const ADC::ADCChannel& ch = unit.channels[c];
        if (!std::isfinite(ch.calibrationOffset) || !std::isfinite(ch.calibrationScale))
            return std::nullopt;
        l.offset.push_back(ch.calibrationOffset);
        l.scale.push_back(ch.calibrationScale);
    }
    return l;
}

bool capture_aligner::prepare(std::vector<layout> members)
{
    clear();
    if (members.empty())
        return false;
    for (const layout& l : members)
        if (l.samples != members.front().samples)
            return false;
    m_samples = members.front().samples;
    m_streams.resize(members.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        stream& s = m_streams[i];
        s.l = std::move(members[i]);
        // Columns follow member order: members with 4+1 and 2+0 ports start at 0 and 5, and the
        // stride becomes 7.
        s.portOffset = offset;
        offset += std::size_t(s.l.inputs + s.l.tachos);
        // Members share the bytes equally: two members with 4096-byte packets may queue 16384
        // packets each. The floor of 32 takes over when packets are large.
        s.limit = std::size_t(std::max<qint64>(32, QueueBytes / qint64(members.size()) / s.l.packetSize));
    }
    m_stride = offset;
    return true;
}

bool capture_aligner::collect(std::size_t member, const QByteArray& packet)
{
    if (member >= m_streams.size())
        return false;
    stream& s = m_streams[member];
    // The counter of such a packet is not read and expected stays as it was, so the good packet
    // that follows it normally reports a gap too.
    if (packet.size() != s.l.packetSize)
        return true;
    const quint32 counter = counterOf(packet);
    bool lost = false;
    // The first packet after prepare may carry any counter, because started is still false.
    if (s.started && counter != s.expected) {
        lost = true;
        // A counter that goes back means the unit started over: its older packets are void.
        if (before(counter, s.expected))
            s.queue.clear();
    }
    s.started = true;
    s.expected = counter + 1;
    if (s.queue.size() >= s.limit) {
        s.queue.pop_front();
        lost = true;
    }
    s.queue.push_back(packet);
    return lost;
}

bool capture_aligner::run(std::vector<double>& out)
{
    // Without streams the loop below would never meet an empty queue and so never end.
    if (m_streams.empty()) {
        out.clear();
        return false;
    }
    m_ready.clear();
    for (;;) {
        bool empty = false;
        quint32 target = 0;
        // The latest front counter is the earliest one that all members can still share: with
        // fronts 5 and 6 the target is 6, and packet 5 is dropped.
        for (std::size_t i = 0; i < m_streams.size() && !empty; ++i) {
            if (m_streams[i].queue.empty()) {
                empty = true;
            } else {
                const quint32 c = counterOf(m_streams[i].queue.front());
                if (i == 0 || before(target, c))
                    target = c;
            }
        }
        if (empty)
            break;
        bool aligned = true;
        for (stream& s : m_streams) {
            while (!s.queue.empty() && before(counterOf(s.queue.front()), target))
                s.queue.pop_front();
            aligned = aligned && !s.queue.empty() && counterOf(s.queue.front()) == target;
        }
        // Some member ran empty or already stands past the target. The next pass stops or picks a
        // later target.
        if (!aligned)
            continue;
        for (stream& s : m_streams) {
            // Packets are stored group by group in member order, which the index g * members + m
            // below relies on.
            m_ready.push_back(std::move(s.queue.front()));
            s.queue.pop_front();
        }
    }
    if (m_ready.empty()) {
        out.clear();
        return false;
    }
    // Every value is written below: a vector of the right size is reused as it is.
    const std::size_t groups = m_ready.size() / m_streams.size();
    const std::size_t frameValues = std::size_t(m_samples) * m_stride;
    out.resize(groups * frameValues);
    for (std::size_t g = 0; g < groups; ++g)
        for (std::size_t m = 0; m < m_streams.size(); ++m)
            decode(m_streams[m].l, m_ready[g * m_streams.size() + m].constData(),
                   out.data() + g * frameValues + m_streams[m].portOffset, m_stride);
    m_ready.clear();
    return true;
}

void capture_aligner::clear()
{
    m_streams.clear();
    m_ready.clear();
    m_stride = 0;
    m_samples = 0;
}

// Frame by frame, so that the values of one frame are written side by side; the
// inputs are read as one stream per channel.
void capture_aligner::decode(const layout& l, const char* packet, double* out, std::size_t stride)
{
    // As read here, a packet holds 4 counter bytes, the tacho bits, then for each input one
    // skipped byte and its samples. Adding channelBytes thus moves to the same sample of the next
    // input.
    const auto* tacho = reinterpret_cast<const unsigned char*>(packet) + 4;
    const unsigned char* channels = tacho + l.tachoBytes + 1;
    const std::size_t samples = std::size_t(l.samples);
    const std::size_t inputs = std::size_t(l.inputs);
    const std::size_t channelBytes = 1 + std::size_t(l.bytes) * samples;
    const double* k = l.scale.data();
    const double* b = l.offset.data();
    for (std::size_t s = 0; s < samples; ++s, out += stride) {
        if (l.bytes == 3) {
            const unsigned char* src = channels + 3 * s;
            for (std::size_t c = 0; c < inputs; ++c, src += channelBytes) {
                const std::uint32_t raw =
                    std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8 | std::uint32_t(src[2]) << 16;
                // Shifting up and back down copies bit 23 into the top byte: 0xFFFFFF becomes -1
                // and 0x800000 becomes -8388608.
                out[c] = b[c] + k[c] * double(std::int32_t(raw << 8) >> 8);
            }
        } else {
            const unsigned char* src = channels + 2 * s;
            for (std::size_t c = 0; c < inputs; ++c, src += channelBytes)
                out[c] = b[c] + k[c] * double(std::int16_t(std::uint16_t(src[0] | src[1] << 8)));
        }
        // Tacho bits are packed low bit first, so sample 10 is bit 2 of byte 1. That one bit fills
        // all tacho columns of the member.
        const double bit = double((tacho[s >> 3] >> (s & 7)) & 1);
        for (int t = 0; t < l.tachos; ++t)
            out[inputs + std::size_t(t)] = bit;
    }
}

} // namespace WRAPPERS::KVR
