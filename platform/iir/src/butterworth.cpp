#include "kvr_iir/butterworth.h"

#include "analog.h"

#include <cmath>
#include <numbers>

namespace kvr::iir::butterworth {

namespace {

using namespace detail;

prototype make(int order)
{
    prototype p;
    const int n = clamp_order(order);
    for (int k = 0; k < n / 2; ++k) {
        const real theta = std::numbers::pi_v<real> * (2 * k + 1) / (2 * n);
        const complex pole(-std::sin(theta), std::cos(theta));
        p.poles.push_back(pole);
        p.poles.push_back(std::conj(pole));
    }
    if (n % 2)
        p.poles.emplace_back(-1, 0);
    return p;
}

bool shelf_design(cascade& out, transform t, double rate, int order, double frequency, double width,
                  double gain_db)
{
    out.clear();
    if (!finite({gain_db}))
        return false;
    const real gain = std::pow(real(10), static_cast<real>(clamp_gain_db(gain_db)) / 20);
    return realize(out, shelf(make(order), gain), t, rate, frequency, width);
}

} // namespace

bool lowpass(cascade& out, double rate, int order, double frequency)
{
    return realize(out, make(order), transform::lowpass, rate, frequency, 0);
}

bool highpass(cascade& out, double rate, int order, double frequency)
{
    return realize(out, make(order), transform::highpass, rate, frequency, 0);
}

bool bandpass(cascade& out, double rate, int order, double centre, double width)
{
    return realize(out, make(order), transform::bandpass, rate, centre, width);
}

bool bandstop(cascade& out, double rate, int order, double centre, double width)
{
    return realize(out, make(order), transform::bandstop, rate, centre, width);
}

bool lowshelf(cascade& out, double rate, int order, double frequency, double gain_db)
{
    return shelf_design(out, transform::lowpass, rate, order, frequency, 0, gain_db);
}

bool highshelf(cascade& out, double rate, int order, double frequency, double gain_db)
{
    return shelf_design(out, transform::highpass, rate, order, frequency, 0, gain_db);
}

bool bandshelf(cascade& out, double rate, int order, double centre, double width, double gain_db)
{
    return shelf_design(out, transform::bandpass, rate, order, centre, width, gain_db);
}

} // namespace kvr::iir::butterworth
