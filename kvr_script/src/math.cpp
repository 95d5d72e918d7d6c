/*
 * Transforms real signals to half spectra and back with FFTW, taking and returning JSON arrays.
 * Both directions keep one order: check the size, allocate buffers, plan under the shared lock,
 * fill the input, execute without the lock and copy the result out. A failure is logged and gives
 * an empty result. Only the inverse is scaled, so ifft() undoes fft() for signals of even length.
 */
#include "kvr_script/math.h"

#include <kvr_core/logger.h>
#include <kvr_math/fftw_planning.h>

#include <fftw3.h>

#include <QString>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>

namespace kvr::scr {

namespace {

struct fftw_deleter
{
    // Memory from fftw_malloc has to go back through fftw_free; delete[] would not match it.
    void operator()(void* p) const { fftw_free(p); }
};

template <typename T>
using fftw_buffer = std::unique_ptr<T[], fftw_deleter>;

template <typename T>
fftw_buffer<T> allocate(std::size_t n)
{
    // Null when memory runs out, which callers test; the contents are uninitialised.
    return fftw_buffer<T>(static_cast<T*>(fftw_malloc(n * sizeof(T))));
}

// A plan made and destroyed under the planning lock shared with the analysis
// library; executed without it.
class one_shot_plan
{
public:
    explicit one_shot_plan(fftw_plan p) : m_plan(p) {}
    ~one_shot_plan()
    {
        if (!m_plan)
            return;
        // FFTW allows plans to be executed in parallel, but not created or destroyed, so this end
        // needs the lock too.
        const auto lock = kvr::math::fftw_planning_lock();
        fftw_destroy_plan(m_plan);
    }
    one_shot_plan(const one_shot_plan&) = delete;
    one_shot_plan& operator=(const one_shot_plan&) = delete;

    explicit operator bool() const { return m_plan != nullptr; }
    void execute() const { fftw_execute(m_plan); }

private:
    fftw_plan m_plan;
};

void fail(const char* tag, qsizetype n)
{
    kvr::logger::error(QString::fromLatin1(tag), QStringLiteral("cannot transform %1 values").arg(n));
}

// Reads every stride-th double from v on. Over FFTW's interleaved pairs, stride 2 picks the real
// parts when v is the first double and the imaginary parts when it is the second.
QJsonArray to_json(const double* v, std::size_t n, std::ptrdiff_t stride = 1, double scale = 1.0)
{
    QJsonArray out;
    for (std::size_t i = 0; i < n; ++i)
        out.append(v[std::ptrdiff_t(i) * stride] * scale);
    return out;
}

} // namespace

math::math(QObject* parent) : QObject(parent) {}

QJsonObject math::fft(const QJsonArray& array) const
{
    const qsizetype n = array.size();
    if (n == 0)
        return QJsonObject{{QStringLiteral("real"), QJsonArray()}, {QStringLiteral("imag"), QJsonArray()}};
    // FFTW's basic interface takes the length as an int.
    if (n > INT_MAX) {
        fail("kvr.math.fft", n);
        return QJsonObject();
    }

    // The other bins of a real signal are mirrored conjugates and are not computed: 8 values give
    // 5 bins, 7 give 4.
    const std::size_t bins = std::size_t(n) / 2 + 1;
    const auto in = allocate<double>(std::size_t(n));
    const auto out = allocate<fftw_complex>(bins);
    if (!in || !out) {
        fail("kvr.math.fft", n);
        return QJsonObject();
    }
    fftw_plan raw = nullptr;
    {
        const auto lock = kvr::math::fftw_planning_lock();
        raw = fftw_plan_dft_r2c_1d(int(n), in.get(), out.get(), FFTW_ESTIMATE);
    }
    // Declared after the buffers, so the plan is destroyed before the memory it points to, and
    // outside the block above, because its destructor takes the planning lock itself.
    const one_shot_plan plan(raw);
    if (!plan) {
        fail("kvr.math.fft", n);
        return QJsonObject();
    }

    // The estimating planner leaves the arrays alone, so they are filled after planning.
    // Iterated: at() makes a value of every element and costs four times as much.
    double* x = in.get();
    // An element that is not a number counts as 0.
    for (auto it = array.cbegin(), end = array.cend(); it != end; ++it)
        *x++ = it->toDouble(0.0);
    plan.execute();

    const double* bin = &out[0][0];
    return QJsonObject{{QStringLiteral("real"), to_json(bin, bins, 2)},
                       {QStringLiteral("imag"), to_json(bin + 1, bins, 2)}};
}

QJsonArray math::ifft(const QJsonArray& real, const QJsonArray& imag) const
{
    // Extra values in the longer array are ignored. A single bin would mean a signal of length 0,
    // hence the minimum of 2.
    const qsizetype bins = std::min(real.size(), imag.size());
    if (bins < 2)
        return QJsonArray();
    if (bins > INT_MAX / 2) {
        fail("kvr.math.ifft", bins);
        return QJsonArray();
    }

    // An even length is assumed: 5 bins give 8 values, but the 4 bins of a 7-value signal come
    // back as 6.
    const std::size_t n = 2 * (std::size_t(bins) - 1);
    const auto in = allocate<fftw_complex>(std::size_t(bins));
    const auto out = allocate<double>(n);
    if (!in || !out) {
        fail("kvr.math.ifft", bins);
        return QJsonArray();
    }
    fftw_plan raw = nullptr;
    {
        const auto lock = kvr::math::fftw_planning_lock();
        raw = fftw_plan_dft_c2r_1d(int(n), in.get(), out.get(), FFTW_ESTIMATE);
    }
    const one_shot_plan plan(raw);
    if (!plan) {
        fail("kvr.math.ifft", bins);
        return QJsonArray();
    }

    auto re = real.cbegin();
    auto im = imag.cbegin();
    for (std::size_t k = 0; k < std::size_t(bins); ++k, ++re, ++im) {
        in[k][0] = re->toDouble(0.0);
        in[k][1] = im->toDouble(0.0);
    }
    // Bins 0 and n / 2 of a real signal are real; FFTW is not told otherwise.
    in[0][1] = 0.0;
    in[std::size_t(bins) - 1][1] = 0.0;
    plan.execute();
    // FFTW leaves the round trip multiplied by n; the scale takes that out.
    return to_json(out.get(), n, 1, 1.0 / double(n));
}

} // namespace kvr::scr
