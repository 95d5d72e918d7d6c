/*
 * Advances an averaged spectrum by one frame per accepted data change. data_changed computes the
 * frame and reports progress under the device lock, then emits changed() once that lock is
 * released.
 */
#include "kvr_math/spectral_density.h"

#include "device_of.h"
#include "spectrum_common.h"

#include <kvr_core/analog_data.h>

namespace kvr::math {

spectral_density::spectral_density(kvr::analog_data* source, bool owns_transforms)
    : QObject(source), m_device(detail::device_of(source)), m_source(source),
      m_owns_transform(owns_transforms)
{
}

double spectral_density::acq_time() const
{
    // An average of 10 over transform frames of 0.5 gives 5.0.
    return m_a ? average() * m_a->acq_time() : 0.0;
}

void spectral_density::set_average(int value)
{
    // The ring is rebuilt for the new count before a frame can use it.
    if (detail::store_and_init(m_device, m_average, value, value >= 1, [this] { rebuild_frames(); }))
        emit average_changed();
}

void spectral_density::stop_acq()
{
    // A frame already past the check in data_changed still completes and emits changed().
    m_acquiring.store(false, std::memory_order_relaxed);
}

void spectral_density::detach_transforms()
{
    for (fft* t : {m_a.data(), m_b.data()})
        if (t)
            disconnect(t, nullptr, this, nullptr);
    emit deleting();
}

void spectral_density::delete_owned_transforms()
{
    if (m_owns_transform) {
        delete m_a.data();
        delete m_b.data();
    }
}

void spectral_density::data_changed()
{
    if (!m_acquiring.load(std::memory_order_relaxed))
        return;
    {
        detail::device_hold hold(m_device);
        // Returning here leaves the whole function, so a frame that is not ready moves neither
        // ring nor progress and emits nothing.
        if (!frame_ready())
            return;
        before_updating();
        const double p = step_ring();
        m_progress.store(p, std::memory_order_relaxed);
        emit acquired(p);
        after_updating();
    }
    emit changed();
}

} // namespace kvr::math
