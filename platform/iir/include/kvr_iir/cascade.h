#pragma once

#include "kvr_iir/biquad.h"

#include <array>
#include <complex>
#include <cstddef>
#include <span>

namespace kvr::iir {

// A cascade of up to max_sections biquads run in direct form II on doubles.
// Storage is fixed inside the object: processing never allocates. The state
// (two delay values per section) is kept from one call to the next, so a
// signal filtered in pieces of any size gives the same samples as filtered at
// once. An empty cascade passes the signal unchanged.
class cascade
{
public:
    // Order 50 band-pass and band-stop designs need 50 sections.
    static constexpr std::size_t max_sections = 50;

    cascade() noexcept = default;

    // Replaces the sections and clears the state. More than max_sections
    // sections, or a non-finite coefficient, leave the cascade empty and
    // return false.
    bool assign(std::span<const biquad> sections) noexcept;
    // Removes every section: the cascade then passes the signal unchanged.
    void clear() noexcept;

    bool empty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }
    std::span<const biquad> sections() const noexcept { return {m_sections.data(), m_size}; }

    // Clears the signal history of every section.
    void reset() noexcept;

    // Filters count samples in place, continuing from the state left by the previous call.
    void process(double* data, std::size_t count) noexcept;
    // Filters one sample and returns it.
    double process(double sample) noexcept;

    // Complex response of the whole cascade at a frequency given as a fraction
    // of the sample rate (0 to 0.5); 1 for an empty cascade.
    std::complex<double> response(double normalized_frequency) const noexcept;

private:
    struct state
    {
        double w1 = 0.0;
        double w2 = 0.0;
    };

    std::array<biquad, max_sections> m_sections{};
    std::array<state, max_sections> m_state{};
    std::size_t m_size = 0;
};

} // namespace kvr::iir
