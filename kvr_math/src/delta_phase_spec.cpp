/*
 * Follows the phase of the second channel relative to the first at one chosen frequency, in
 * degrees from 0 up to but not including 360. It makes a phase spectrum for each channel, and
 * calculate(), connected to changed() of both, compares one line of the two once their frames
 * match. The setters give both spectra the same band, resolution and overlap, because a line
 * number must mean the same frequency in each.
 */
#include "kvr_math/delta_phase_spec.h"

#include "device_of.h"
#include "fftw_util.h"
#include "kvr_math/spec.h"

#include <kvr_core/analog_data.h>

#include <cmath>
#include <numbers>

namespace kvr::math {

delta_phase_spec::delta_phase_spec(kvr::analog_data* first, kvr::analog_data* second) : QObject(nullptr)
{
    m_device = detail::device_of(second);
    {
        detail::device_hold hold(m_device.data());
        if (first)
            m_first = new spec(spec::phase, first);
        if (second)
            m_second = new spec(spec::phase, second);
        // Direct: the difference is taken in the thread that delivers the frames.
        const auto direct = Qt::DirectConnection;
        for (spec* s : {m_first.data(), m_second.data()}) {
            if (!s)
                continue;
            connect(s, &spec::changed, this, &delta_phase_spec::calculate, direct);
            connect(s, &spec::deleting, this, &delta_phase_spec::reset_spec, direct);
        }
    }
    // Settings are relayed from the first spectrum alone, which is also where the getters read
    // them. These connections are not direct, so a signal raised in another thread is queued to
    // this object's thread.
    if (m_first) {
        connect(m_first.data(), &spec::resolution_changed, this, &delta_phase_spec::resolution_changed);
        connect(m_first.data(), &spec::overlap_changed, this, &delta_phase_spec::overlap_changed);
        connect(m_first.data(), &spec::progress, this, &delta_phase_spec::progress);
    }
}

delta_phase_spec::~delta_phase_spec()
{
    detail::device_hold hold(m_device.data());
    // Cut the connections before the deletes below, or the dying spectra could call back into this
    // object.
    for (spec* s : {m_first.data(), m_second.data()})
        if (s)
            disconnect(s, nullptr, this, nullptr);
    delete m_first.data();
    delete m_second.data();
}

double delta_phase_spec::resolution() const
{
    detail::device_hold hold(m_device.data());
    return m_first ? m_first->resolution() : 0.0;
}

double delta_phase_spec::acq_time() const
{
    detail::device_hold hold(m_device.data());
    return m_first ? m_first->acq_time() : 0.0;
}

int delta_phase_spec::overlap() const
{
    detail::device_hold hold(m_device.data());
    return m_first ? m_first->overlap() : 0;
}

// Sets the upper frequency of both spectra; the callers already hold the device lock.
void delta_phase_spec::set_band(double band)
{
    for (spec* s : {m_first.data(), m_second.data()})
        if (s)
            s->set_frequency(band);
}

void delta_phase_spec::set_frequency(double value)
{
    {
        detail::device_hold hold(m_device.data());
        // NaN fails the negated test and is ignored. The limit is the band in force before any
        // widening: with a band of 1000, a value of 1200 is ignored, while 600 is taken and moves
        // an automatic band to 1200.
        if (!m_first || !(std::abs(value - frequency()) > 1e-9 && value > 0 && value < m_first->frequency()))
            return;
        m_frequency.store(value, std::memory_order_relaxed);
        if (max_frequency() == 0)
            set_band(2 * value);
    }
    emit frequency_changed();
}

void delta_phase_spec::set_max_frequency(double value)
{
    {
        detail::device_hold hold(m_device.data());
        if (!(std::abs(value - max_frequency()) > 1e-9 && value >= 0))
            return;
        m_max_frequency.store(value, std::memory_order_relaxed);
        // 0 selects the automatic band, twice the measured frequency: 50 gives 100. Any other
        // value stays fixed when the frequency changes later.
        set_band(value == 0 ? 2 * frequency() : value);
    }
    emit acq_time_changed();
}

void delta_phase_spec::set_resolution(double value)
{
    {
        detail::device_hold hold(m_device.data());
        for (spec* s : {m_first.data(), m_second.data()})
            if (s)
                s->set_resolution(value);
    }
    // Sent on every call, even when the value was already set.
    emit acq_time_changed();
}

void delta_phase_spec::set_overlap(int value)
{
    {
        detail::device_hold hold(m_device.data());
        for (spec* s : {m_first.data(), m_second.data()})
            if (s)
                s->set_overlap(value);
    }
    emit acq_time_changed();
}

void delta_phase_spec::calculate()
{
    bool computed = false;
    {
        detail::device_hold hold(m_device.data());
        QObject* from = sender();
        if (from && from == m_first.data())
            ++m_first_count;
        else if (from && from == m_second.data())
            ++m_second_count;
        // Once per pair of frames cut from the same samples, and only while
        // both spectra exist.
        if (!m_first || !m_second || m_first_count != m_second_count)
            return;
        // Equal frame counts do not prove equal positions in the signal, so the sample counters
        // must agree as well.
        if (m_first->samples() != m_second->samples())
            return;
        const double f = frequency();
        // 0 means that no frequency has been chosen yet.
        if (f == 0)
            return;
        const double r = m_first->resolution();
        const double line = fftw::util::round_half_away(f / r);
        const std::vector<double>& a = *m_first;
        const std::vector<double>& b = *m_second;
        // This must precede the cast, which is undefined for values out of range. A resolution of
        // 0 makes the quotient infinite and NaN fails the first test, so both end here.
        if (!(line >= 0) || line >= double(a.size()) || line >= double(b.size()))
            return;
        const std::size_t n = std::size_t(line);
        // Phases of 3 for a and -3 for b differ by -6 radians, or -343.8 degrees, which the lift
        // turns into 16.2. One lift is enough as long as the difference stays above -360.
        double d = (b[n] - a[n]) * 180 / std::numbers::pi;
        if (d < 0)
            d += 360;
        // A difference just below 0 rounds to 360 when lifted.
        if (d >= 360)
            d -= 360;
        m_value.store(d, std::memory_order_relaxed);
        computed = true;
    }
    if (computed)
        emit value_changed();
}

// Drops a spectrum as soon as it announces its deletion. QPointer would clear itself only in
// QObject's destructor, after the vector holding the values is gone. With the pointer null,
// calculate() returns early.
void delta_phase_spec::reset_spec()
{
    QObject* from = sender();
    if (from && from == m_first.data())
        m_first.clear();
    else if (from && from == m_second.data())
        m_second.clear();
}

} // namespace kvr::math
