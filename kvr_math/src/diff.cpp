/*
 * Differentiates a sample stream in place through a cascade of first differences. Each entry of
 * m_stages holds the previous input of its stage, so the differences run on across block borders.
 */
#include "kvr_math/diff.h"

#include <QCoreApplication>

namespace kvr::math {

diff::diff(kvr::analog_data* source, bool hidden) : stage_filter(source, hidden)
{
    if (source)
        set_name(QCoreApplication::translate("kvr::math::diff", "differentiator"));
}

diff::~diff()
{
    device_lock lock(this);
    prepare_deleting();
    release_stages();
}

void diff::set_taps(int value)
{
    if (change_taps(value))
        emit taps_changed();
}

void diff::process(double* data, std::size_t count, double dt)
{
    double* const s = m_stages.data();
    const std::size_t stages = m_stages.size();
    for (std::size_t i = 0; i < count; ++i) {
        double d = data[i];
        for (std::size_t n = 0; n < stages; ++n) {
            const double in = d;
            // A stage holding 2 that receives 5 passes on 3 and then holds 5.
            d -= s[n];
            s[n] = in;
        }
        data[i] = d / dt;
    }
}

} // namespace kvr::math
