#include "kvr_iir/cascade.h"

#include <cmath>

namespace kvr::iir {

namespace {

// States this small are set to 0 after each call: a filter left ringing down
// on a silent input would otherwise reach subnormal numbers, which the FPU
// handles many times slower. The error is far below any sample's resolution.
constexpr double flush_below = 1e-280;

void flush(double& w)
{
    if (std::fabs(w) < flush_below)
        w = 0.0;
}

} // namespace

bool cascade::assign(std::span<const biquad> sections) noexcept
{
    clear();
    if (sections.size() > max_sections)
        return false;
    for (const auto& s : sections)
        if (!std::isfinite(s.b0) || !std::isfinite(s.b1) || !std::isfinite(s.b2) || !std::isfinite(s.a1) ||
            !std::isfinite(s.a2))
            return false;
    for (std::size_t i = 0; i < sections.size(); ++i)
        m_sections[i] = sections[i];
    m_size = sections.size();
    return true;
}

void cascade::clear() noexcept
{
    m_size = 0;
    reset();
}

void cascade::reset() noexcept
{
    m_state.fill(state{});
}

void cascade::process(double* data, std::size_t count) noexcept
{
    // Section by section over the whole block, two sections per pass: their
    // recursions are independent chains, so the second one's work fills the
    // latency of the first's. Per sample and section the arithmetic is the same
    // in every order, so results do not depend on how a signal is cut into blocks.
    std::size_t s = 0;
    for (; s + 1 < m_size; s += 2) {
        // Local copies: the compiler cannot tell that data does not alias them.
        const biquad p = m_sections[s];
        const biquad q = m_sections[s + 1];
        double pw1 = m_state[s].w1;
        double pw2 = m_state[s].w2;
        double qw1 = m_state[s + 1].w1;
        double qw2 = m_state[s + 1].w2;
        for (std::size_t i = 0; i < count; ++i) {
            const double pw = data[i] - p.a1 * pw1 - p.a2 * pw2;
            const double y = p.b0 * pw + p.b1 * pw1 + p.b2 * pw2;
            pw2 = pw1;
            pw1 = pw;
            const double qw = y - q.a1 * qw1 - q.a2 * qw2;
            data[i] = q.b0 * qw + q.b1 * qw1 + q.b2 * qw2;
            qw2 = qw1;
            qw1 = qw;
        }
        flush(pw1);
        flush(pw2);
        flush(qw1);
        flush(qw2);
        m_state[s] = {pw1, pw2};
        m_state[s + 1] = {qw1, qw2};
    }
    if (s < m_size) {
        const biquad p = m_sections[s];
        double w1 = m_state[s].w1;
        double w2 = m_state[s].w2;
        for (std::size_t i = 0; i < count; ++i) {
            const double w = data[i] - p.a1 * w1 - p.a2 * w2;
            data[i] = p.b0 * w + p.b1 * w1 + p.b2 * w2;
            w2 = w1;
            w1 = w;
        }
        flush(w1);
        flush(w2);
        m_state[s] = {w1, w2};
    }
}

double cascade::process(double sample) noexcept
{
    process(&sample, 1);
    return sample;
}

std::complex<double> cascade::response(double normalized_frequency) const noexcept
{
    std::complex<double> h = 1.0;
    for (std::size_t i = 0; i < m_size; ++i)
        h *= m_sections[i].response(normalized_frequency);
    return h;
}

} // namespace kvr::iir
