#pragma once

#include "kvr_math/kvr_math_global.h"

#include <QObject>

#include <vector>

class Resampler;
class VResampler;

namespace kvr::math {

// Integer decimation of a multi-channel stream, one frame at a time, through a
// cascade of zita-resampler converters.
//
// Each stage reduces its input rate a to an output rate c with a / c at most 64
// (the converter's own limit). The converter also refuses a ratio whose reduced
// output term c / gcd(a, c) exceeds 1000, which happens for the plain split
// c = a / 64 + 1 from about a = 64000 on; such a stage takes the smallest
// workable c built on a divisor of a instead. When no exact split exists (a
// carries a prime factor above 64000), one stage converts at the fractional
// ratio c / a, c a power of two no smaller than a / 16, with the variable-ratio
// converter; every later stage is exact again.
class KVR_MATH_EXPORT resampler : public QObject
{
    Q_OBJECT

public:
    explicit resampler(int channels, QObject* parent = nullptr);
    ~resampler() override;

    // Rebuilds and primes the cascade for a total decimation by factor. False
    // (with a warning) for a factor below 1, fewer than one channel, or a stage
    // the converter rejects; the cascade is then empty and frames pass unchanged.
    bool setup(int factor);

    // Pushes one frame of channels() floats; true when a decimated frame came
    // out, which is then in out() and copied back into frame.
    bool process(float* frame);

    // Value index of the last output frame (NaN outside 0 .. channels() - 1).
    float out(int index) const;

    void clear();

    int channels() const { return channels_; }

private:
    struct stage
    {
        Resampler* fixed = nullptr;
        VResampler* variable = nullptr;
    };

    static void destroy(std::vector<stage>& stages);

    int channels_;
    std::vector<stage> stages_;
    std::vector<float> out_;
};

} // namespace kvr::math
