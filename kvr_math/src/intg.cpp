/*
 * Integrates blocks in place with a chain of running sums whose state carries over to the next
 * block.
 */
#include "kvr_math/intg.h"

#include <QCoreApplication>

namespace kvr::math {

intg::intg(kvr::analog_data* source, bool hidden) : stage_filter(source, hidden)
{
    if (source)
        set_name(QCoreApplication::translate("kvr::math::intg", "integrator"));
}

intg::~intg()
{
    device_lock lock(this);
    prepare_deleting();
    release_stages();
}

void intg::set_taps(int value)
{
    if (change_taps(value))
        emit taps_changed();
}

void intg::process(double* data, std::size_t count, double dt)
{
    double* const s = m_stages.data();
    const std::size_t stages = m_stages.size();
    for (std::size_t i = 0; i < count; ++i) {
        double y = data[i] * dt;
        // Each stage sums the output of the one before: with dt 1 and two stages, 1, 1, 1 becomes
        // 1, 3, 6.
        for (std::size_t n = 0; n < stages; ++n) {
            y += s[n];
            s[n] = y;
        }
        data[i] = y;
    }
}

} // namespace kvr::math
