#include "kvr_math/resampler.h"

#include <zita-resampler/resampler.h>
#include <zita-resampler/vresampler.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace kvr::math {

namespace {

// Limits of zita-resampler's fixed-ratio converter: input rate over output rate
// at most 64, output rate over gcd(input, output) at most 1000. The
// variable-ratio converter takes ratios down to 1 / 16.
constexpr std::uint64_t max_ratio = 64;
constexpr std::uint64_t max_reduced_out = 1000;
constexpr std::uint64_t max_variable_ratio = 16;
constexpr unsigned filter_half_length = 32;

struct step
{
    std::uint64_t in;
    std::uint64_t out;
    bool variable;
};

bool exact_fits(std::uint64_t a, std::uint64_t c)
{
    return a <= max_ratio * c && c / std::gcd(a, c) <= max_reduced_out;
}

// Output rate of the exact stage that takes rate a down: a / 64 + 1 where the
// converter accepts it, else the best workable c = g * ceil(c0 / g) over the
// divisors g of a (its reduced output term is at most ceil(c0 / g)). Among
// candidates up to 2 * c0 the one with the smallest reduced output term wins,
// which keeps the converter's coefficient table small; otherwise the smallest
// candidate. 0 when no exact stage exists.
std::uint64_t exact_split(std::uint64_t a)
{
    const std::uint64_t c0 = a / max_ratio + 1;
    if (exact_fits(a, c0)) {
        return c0;
    }
    std::uint64_t compact = 0;
    std::uint64_t compact_n = 0;
    std::uint64_t smallest = 0;
    const auto consider = [&](std::uint64_t g) {
        const std::uint64_t m = (c0 + g - 1) / g;
        const std::uint64_t c = g * m;
        if (m > max_reduced_out || c >= a) {
            return;
        }
        const std::uint64_t n = c / std::gcd(a, c);
        if (c <= 2 * c0 && (compact == 0 || n < compact_n || (n == compact_n && c < compact))) {
            compact = c;
            compact_n = n;
        }
        if (smallest == 0 || c < smallest) {
            smallest = c;
        }
    };
    for (std::uint64_t g = 1; g * g <= a; ++g) {
        if (a % g == 0) {
            consider(g);
            consider(a / g);
        }
    }
    return compact != 0 ? compact : smallest;
}

std::vector<step> plan(std::uint64_t factor)
{
    std::vector<step> steps;
    std::uint64_t a = factor;
    for (;;) {
        std::uint64_t c = a <= max_ratio ? 1 : exact_split(a);
        bool variable = false;
        if (c == 0) {
            // a carries a prime factor too large for any exact stage.
            const std::uint64_t least = (a + max_variable_ratio - 1) / max_variable_ratio;
            c = 1;
            while (c < least) {
                c *= 2;
            }
            variable = true;
        }
        steps.push_back({a, c, variable});
        if (c == 1) {
            return steps;
        }
        a = c;
    }
}

// One frame through one converter; true when it produced an output frame.
template <class Converter>
bool push(Converter& converter, float* in, float* out)
{
    converter.inp_count = 1;
    converter.inp_data = in;
    converter.out_count = 1;
    converter.out_data = out;
    converter.process();
    return converter.out_count == 0;
}

} // namespace

resampler::resampler(int channels, QObject* parent)
    : QObject(parent), channels_(channels), out_(static_cast<std::size_t>(std::max(channels, 0)), 0.0f)
{
}

resampler::~resampler()
{
    clear();
}

void resampler::destroy(std::vector<stage>& stages)
{
    for (stage& s : stages) {
        delete s.fixed;
        delete s.variable;
    }
    stages.clear();
}

bool resampler::setup(int factor)
{
    // The new cascade is built before the old one goes: zita shares filter
    // tables between converters, so a rebuild for the same factor reuses them.
    std::vector<stage> built;
    std::fill(out_.begin(), out_.end(), 0.0f);
    bool ok = true;
    if (factor < 1 || channels_ < 1) {
        qWarning("kvr::math::resampler: cannot decimate %d channel(s) by %d", channels_, factor);
        ok = false;
    } else {
        std::vector<float> zeros(static_cast<std::size_t>(channels_), 0.0f);
        const auto channels = static_cast<unsigned>(channels_);
        for (const step& s : plan(static_cast<std::uint64_t>(factor))) {
            stage st;
            int rc = 0;
            int primes = 0;
            if (s.variable) {
                st.variable = new VResampler;
                rc = st.variable->setup(static_cast<double>(s.out) / static_cast<double>(s.in), channels,
                                        filter_half_length);
                primes = rc == 0 ? st.variable->inpsize() : 0;
            } else {
                st.fixed = new Resampler;
                rc = st.fixed->setup(static_cast<unsigned>(s.in), static_cast<unsigned>(s.out), channels,
                                     filter_half_length);
                primes = rc == 0 ? st.fixed->inpsize() : 0;
            }
            built.push_back(st);
            if (rc != 0) {
                qWarning("kvr::math::resampler: converter rejected the stage %llu -> %llu of factor %d",
                         static_cast<unsigned long long>(s.in), static_cast<unsigned long long>(s.out),
                         factor);
                ok = false;
                break;
            }
            for (int i = 0; i < primes; ++i) {
                if (st.fixed) {
                    push(*st.fixed, zeros.data(), out_.data());
                } else {
                    push(*st.variable, zeros.data(), out_.data());
                }
            }
        }
    }
    if (!ok) {
        destroy(built);
        std::fill(out_.begin(), out_.end(), 0.0f);
    }
    stages_.swap(built);
    destroy(built);
    return ok;
}

bool resampler::process(float* frame)
{
    if (frame == nullptr) {
        return false;
    }
    float* const out = out_.data();
    const std::size_t n = out_.size();
    for (stage *s = stages_.data(), *end = s + stages_.size(); s != end; ++s) {
        const bool produced = s->fixed ? push(*s->fixed, frame, out) : push(*s->variable, frame, out);
        if (!produced) {
            return false;
        }
        std::copy_n(out, n, frame);
    }
    return true;
}

float resampler::out(int index) const
{
    if (index < 0 || index >= static_cast<int>(out_.size())) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return out_[static_cast<std::size_t>(index)];
}

void resampler::clear()
{
    destroy(stages_);
}

} // namespace kvr::math
