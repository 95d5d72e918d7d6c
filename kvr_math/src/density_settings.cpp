/*
 * Keeps two transforms on the same settings by forwarding each setter to whichever of them still
 * exists. The getters read the first transform alone and fall back to zero or the rectangular
 * window once it is gone.
 */
#include "kvr_math/density_settings.h"

namespace kvr::math {

namespace {

// Calls set(t) for each transform there is.
template <class Set>
void each(const QPointer<fft>& a, const QPointer<fft>& b, Set&& set)
{
    for (fft* t : {a.data(), b.data()})
        if (t)
            set(*t);
}

} // namespace

double density_settings::frequency() const
{
    return m_a ? m_a->frequency() : 0.0;
}

double density_settings::resolution() const
{
    return m_a ? m_a->resolution() : 0.0;
}

fft::windows density_settings::window() const
{
    return m_a ? m_a->window() : fft::rectangular;
}

int density_settings::lines() const
{
    return m_a ? m_a->lines() : 0;
}

quint64 density_settings::samples() const
{
    return m_a ? m_a->samples() : 0;
}

// Both transforms take the value before rebuild_frames() runs, so it meets a matching pair.
void density_settings::set_frequency(double value)
{
    each(m_a, m_b, [value](fft& t) { t.set_frequency(value); });
    rebuild_frames();
}

void density_settings::set_resolution(double value)
{
    each(m_a, m_b, [value](fft& t) { t.set_resolution(value); });
    rebuild_frames();
}

void density_settings::set_lines(int value)
{
    each(m_a, m_b, [value](fft& t) { t.set_lines(value); });
    rebuild_frames();
}

// Needs no rebuild_frames(): the window changes the weights, not the frame length.
void density_settings::set_window(fft::windows value)
{
    each(m_a, m_b, [value](fft& t) { t.set_window(value); });
}

} // namespace kvr::math
