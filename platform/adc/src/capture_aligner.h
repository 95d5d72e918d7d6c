#pragma once

#include "kvr_adc/module_main.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace WRAPPERS::KVR {

// Collects the data packets of the members of one capture (one unit, or a master
// and its slaves), aligns them by packet counter and decodes whole frames:
// per sample, each member's inputs (calibrated) and then its tacho ports (0/1),
// members in order. A member whose counter jumps reports loss; frames that some
// member lacks are dropped from the others. Each member keeps a bounded queue.
class capture_aligner
{
public:
    struct layout
    {
        int inputs = 0;
        int tachos = 0;
        int bytes = 2;
        int samples = 0;
        int tachoBytes = 0;
        qint64 packetSize = 0;
        std::vector<double> offset;
        std::vector<double> scale;
    };

    // The layout of a configured unit, or none when it cannot be captured.
    static std::optional<layout> layoutOf(const ADC::modules::module_main& unit);

    // False (and unprepared) when there is no member or the samples per packet differ.
    bool prepare(std::vector<layout> members);
    bool prepared() const { return !m_streams.empty(); }
    // True when data were lost: a counter gap, a packet of the wrong size, or an
    // overflowing queue. Ignored (false) while unprepared or for an unknown member.
    bool collect(std::size_t member, const QByteArray& packet);
    // Replaces out with every whole frame now available; false when there is none.
    bool run(std::vector<double>& out);
    // Drops the packets and the preparation.
    void clear();

    // Decodes one packet's frames into out (frame stride in values).
    static void decode(const layout& l, const char* packet, double* out, std::size_t stride);

private:
    struct stream
    {
        layout l;
        std::size_t portOffset = 0;
        std::size_t limit = 0;
        bool started = false;
        quint32 expected = 0;
        std::deque<QByteArray> queue;
    };

    std::vector<stream> m_streams;
    std::size_t m_stride = 0;
    int m_samples = 0;
    std::vector<const QByteArray*> m_group;
    std::vector<QByteArray> m_ready;
};

} // namespace WRAPPERS::KVR
