/*
 * Correlates the latest time records of two channels and outputs one value per lag, from lag 0
 * upwards. Two idle children collect the records, update() checks that they match, and the
 * static-style calculate() does the work through forward transforms, a conjugate product and an
 * inverse transform. Changes to the options or the configuration run under the device lock with
 * m_busy set, so that update() ignores events raised by the change itself, and end in init(),
 * which sizes the output.
 */
#include "kvr_math/fftw_corr.h"

#include "fftw_planner.h"
#include "fftw_util.h"
#include "kvr_math/fftw_idle.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/device_hold.h"
#include "kvr_core/setting_entry.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace kvr::math::fftw {

namespace {

const char* const option_mode = "correlation_mode";
const char* const option_normalization = "normalization";
const char* const option_subtract_mean = "subtract_mean";

// 2^-46: an energy this small against the whole record's counts as none.
constexpr long double negligible = 1.4210854715202004e-14L;

// Prefix sums of x and x², each starting with 0, in extended precision.
void prefix_sums(const std::vector<double>& v, std::vector<long double>& s, std::vector<long double>& ss)
{
    // The sum over entries a to b - 1 is s[b] - s[a], so calculate() gets the energy of each
    // overlap without a loop. For 1, 2, 3 the squares give 0, 1, 5, 14, and the last two entries
    // have 14 - 1 = 13.
    s.assign(v.size() + 1, 0.0L);
    ss.assign(v.size() + 1, 0.0L);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const long double x = v[i];
        s[i + 1] = s[i] + x;
        ss[i + 1] = ss[i] + x * x;
    }
}

// Needs a non-empty vector, since it divides by the size; calculate() returns early for empty
// input.
void remove_mean(std::vector<double>& v)
{
    long double total = 0;
    for (double x : v)
        total += x;
    const long double mean = total / (long double)(v.size());
    for (double& x : v)
        x = double((long double)(x)-mean);
}

} // namespace

corr::corr(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config)
    : dbl(source0, source1, config, new idle(source0, {}), new idle(source1, {}))
{
    const double rate = source0 ? source0->get_rate() : 0.0;
    // The record length follows from the time setting, one second by default: at a rate of 1000
    // that is 1000 samples, in frames of 2000 with the zeros.
    m_length = record_from_time(rate, config.value(QLatin1String("time")).toDouble(1.0));
    // Undecimated records of L samples, transformed into frames of 2L.
    config.remove(QLatin1String("res"));
    config.remove(QLatin1String("resolution"));
    config.insert(QLatin1String("freq"), rate * 0.5);
    config.insert(QLatin1String("frequency"), rate * 0.5);
    config.insert(QLatin1String("samples"), m_length);
    config.insert(QLatin1String("zeros"), m_length);
    config.insert(QLatin1String("avg"), 1);
    init(config);
}

corr::corr() : dbl(new idle(), new idle(), QJsonObject()) {}

// Limits the result to 1..max_record, so a missing rate still yields a record of one sample.
int corr::record_from_time(double rate, double seconds)
{
    const qint32 l = util::round_i32(rate * seconds);
    if (l < 1)
        return 1;
    return std::min(l, max_record);
}

// Accepts booleans and whole numbers from 0 to the option's highest choice; 2.5, NaN or
// unconvertible text is refused and changes nothing. It only stores the value, so the caller has
// to run init() afterwards.
bool corr::set_option(const QString& name, const QVariant& value)
{
    int top = 0;
    if (name == QLatin1String(option_mode) || name == QLatin1String(option_subtract_mean))
        top = 1;
    else if (name == QLatin1String(option_normalization))
        top = 3;
    else
        return false;
    bool ok = false;
    const double d = value.typeId() == QMetaType::Bool ? (value.toBool() ? 1.0 : 0.0) : value.toDouble(&ok);
    if (value.typeId() == QMetaType::Bool)
        ok = true;
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || d < 0 || d > top)
        return false;
    const int v = int(d);
    if (name == QLatin1String(option_mode))
        m_mode = v;
    else if (name == QLatin1String(option_normalization))
        m_normalization = v;
    else
        m_subtract_mean = v != 0;
    return true;
}

// ---- configuration

void corr::init(const QJsonObject& config)
{
    const kvr::device_hold lock(m_device.data());
    m_busy = true;
    for (const char* key : {option_mode, option_normalization, option_subtract_mean}) {
        const QJsonValue v = config.value(QLatin1String(key));
        // A key that is absent keeps its current setting, and an invalid value is ignored because
        // the result is not checked.
        if (!v.isUndefined())
            set_option(QLatin1String(key), v.toVariant());
    }
    // Both children get the same configuration, which update() relies on when it compares their
    // record lengths.
    if (m_fft0 && m_fft1) {
        m_fft0->init(config);
        m_fft1->init(config);
        m_average = qint64(m_fft0->avg());
    }
    init();
    // Cleared before changed() is emitted, so an update() that a receiver causes is not ignored.
    m_busy = false;
    emit changed();
}

// Takes the record length back from the first child, as the child may have settled on other sizes:
// a frame of 2000 with 1000 zeros gives 1000. The output is zero until the next update().
void corr::init()
{
    dbl::init();
    if (const sngl* f0 = m_fft0.data())
        m_length = int(frame_length_of(f0) - zeros_of(f0));
    assign(std::size_t(std::max(m_length, 0)), 0.0);
}

// The correlation options are handled here under the lock, and changed() is emitted only for an
// accepted value. Other names go to the base class, with m_busy set so that update() stays idle
// meanwhile.
bool corr::set_parameter(const QString& name, const QVariant& value)
{
    if (name == QLatin1String(option_mode) || name == QLatin1String(option_normalization) ||
        name == QLatin1String(option_subtract_mean)) {
        const kvr::device_hold lock(m_device.data());
        m_busy = true;
        const bool accepted = set_option(name, value);
        if (accepted)
            init();
        m_busy = false;
        if (accepted)
            emit changed();
        return accepted;
    }
    m_busy = true;
    const bool accepted = dbl::set_parameter(name, value);
    m_busy = false;
    return accepted;
}

QJsonArray corr::parameter_keys() const
{
    QJsonArray keys = dbl::parameter_keys();
    keys.append(QLatin1String(option_mode));
    keys.append(QLatin1String(option_normalization));
    keys.append(QLatin1String(option_subtract_mean));
    return keys;
}

QJsonObject corr::parameter(const QString& name) const
{
    if (name == QLatin1String(option_mode))
        return setting_entry::choice(m_mode, QJsonArray{tr("Linear"), tr("Circular")},
                                     tr("Correlation mode"));
    if (name == QLatin1String(option_normalization))
        return setting_entry::choice(
            m_normalization,
            QJsonArray{tr("Sum"), tr("Record length"), tr("Overlap length"), tr("Coefficient (-1..1)")},
            tr("Normalization"));
    if (name == QLatin1String(option_subtract_mean))
        return setting_entry::choice(m_subtract_mean ? 1 : 0, QJsonArray{tr("No"), tr("Yes")},
                                     tr("Subtract mean"));
    return dbl::parameter(name);
}

QJsonObject corr::config() const
{
    QJsonObject c = dbl::config();
    c.insert(QLatin1String(option_mode), m_mode);
    c.insert(QLatin1String(option_normalization), m_normalization);
    c.insert(QLatin1String(option_subtract_mean), m_subtract_mean);
    // Example: with zeros 1000, samples() 1000 and a frame length of 2000, the stored value is
    // 1000 + 2000 - 2000 = 1000.
    if (const sngl* f0 = m_fft0.data())
        c.insert(QLatin1String("zeros"),
                 double(zeros_of(f0)) + 2.0 * double(f0->samples()) - double(frame_length_of(f0)));
    return c;
}

// The step between two lags in seconds, not a frequency: a band of 500 gives 0.001. Without a
// child it falls back to 1.
double corr::resolution() const
{
    return m_fft0 ? 1.0 / (2.0 * m_fft0->frequency()) : 1.0;
}

// ---- computation

void corr::update()
{
    // A reconfiguration's own events arrive here synchronously.
    if (m_busy)
        return;
    const std::size_t length = std::size_t(std::max(m_length, 0));
    const sngl* f0 = m_fft0.data();
    const sngl* f1 = m_fft1.data();
    if (!f0 || !f1) {
        assign(length, 0.0);
        return;
    }
    // These are time records, not spectra; calculate() does its own transforms with the padding
    // its mode needs.
    const std::vector<double>& x = last_frame_of(f0);
    const std::vector<double>& y = last_frame_of(f1);
    const std::size_t record0 = std::size_t(frame_length_of(f0) - zeros_of(f0));
    const std::size_t record1 = std::size_t(frame_length_of(f1) - zeros_of(f1));
    // Records that are empty, incomplete or of different lengths give a zero output of the usual
    // length, so readers do not see a stale result.
    if (x.empty() || x.size() != y.size() || x.size() != record0 || record0 != record1) {
        assign(length, 0.0);
        return;
    }
    QString error;
    std::vector<double> r =
        calculate(x, y, m_mode == circular, normalizations(m_normalization), m_subtract_mean, &error);
    if (!error.isEmpty() || r.size() != length) {
        assign(length, 0.0);
        return;
    }
    // The output is the base class vector, so the swap replaces it without a copy.
    std::vector<double>::swap(r);
}

// Takes x and y by value because it removes means, pads them and reuses x for the result. Returns
// one value per sample of x. Empty input gives an empty result without an error text, while a
// failure also sets error if it is given.
std::vector<double> corr::calculate(std::vector<double> x, std::vector<double> y, bool circular,
                                    normalizations normalization, bool subtract_mean, QString* error)
{
    const auto fail = [error](const char* message) {
        if (error)
            *error = QString::fromLatin1(message);
        return std::vector<double>();
    };
    if (error)
        error->clear();
    if (x.empty() || y.empty())
        return {};
    const std::size_t nx = x.size();
    const std::size_t ny = y.size();
    if (circular && nx != ny)
        return fail("Circular correlation requires equal frame lengths");
    // The planner takes an int length. The linear length nx + ny - 1 must fit, which is why the
    // sum may reach int_max + 1.
    constexpr std::size_t int_max = std::size_t(std::numeric_limits<int>::max());
    if (nx > int_max || ny > int_max || (!circular && nx + ny > int_max + 1))
        return fail("Correlation frame too large");

    if (subtract_mean) {
        remove_mean(x);
        remove_mean(y);
    }
    // Built after the means are removed but before x is padded and later overwritten by the
    // inverse transform.
    std::vector<long double> sx, sxx, sy, syy;
    if (normalization == coefficient) {
        prefix_sums(x, sx, sxx);
        prefix_sums(y, sy, syy);
    }

    // x(f) · conj(y(f)) transformed back gives sum_n x[n + k] y[n].
    const std::size_t c = circular ? nx : nx + ny - 1;
    // In linear mode the zeros keep the end of one record from wrapping onto the start of the
    // other. For x 1, 2, 3 and y 1, 1 the length is 4 and the lags give 3, 5, 3; with length 3,
    // lag 2 would wrongly become 4.
    x.resize(c, 0.0);
    y.resize(c, 0.0);
    std::vector<std::complex<double>> fx(c / 2 + 1);
    std::vector<std::complex<double>> fy(c / 2 + 1);
    fftw_complex* px = fftw_planner::as_fftw(fx.data());
    fftw_complex* py = fftw_planner::as_fftw(fy.data());
    const fftw_planner::plan forward_x = fftw_planner::r2c(int(c), x.data(), px);
    const fftw_planner::plan forward_y = fftw_planner::r2c(int(c), y.data(), py);
    const fftw_planner::plan inverse = fftw_planner::c2r(int(c), px, x.data());
    if (!forward_x || !forward_y || !inverse)
        return fail("Cannot create correlation FFT plan");
    fftw_execute_dft_r2c(forward_x.get(), x.data(), px);
    fftw_execute_dft_r2c(forward_y.get(), y.data(), py);
    for (std::size_t i = 0; i < fx.size(); ++i)
        fx[i] *= std::conj(fy[i]);
    fftw_execute_dft_c2r(inverse.get(), px, x.data());

    std::vector<double> r(nx);
    const double cc = double(c);
    const double longest = double(std::max(nx, ny));
    for (std::size_t k = 0; k < nx; ++k) {
        // FFTW's inverse is unscaled, so the length c is divided out.
        const double v = x[k] / cc;
        // Number of sample pairs behind lag k, at least 1 because k stays below nx. In the example
        // above it is 2, 2, 1, so overlap_length turns 3, 5, 3 into 1.5, 2.5, 3.
        const std::size_t m = circular ? nx : std::min(ny, nx - k);
        switch (normalization) {
        case sum:
            r[k] = v;
            break;
        case record_length:
            r[k] = v / longest;
            break;
        case overlap_length:
            r[k] = v / double(m);
            break;
        case coefficient: {
            // In linear mode lag k pairs x[k] to x[k + m - 1] with the first m samples of y, so
            // the energies are taken over just these parts. In circular mode every lag uses the
            // full records.
            const std::size_t from = circular ? 0 : k;
            long double exx = sxx[from + m] - sxx[from];
            long double eyy = syy[m];
            long double exy = v;
            if (subtract_mean) {
                // A single pair has no spread around its own mean, so no coefficient exists.
                if (m == 1) {
                    r[k] = std::numeric_limits<double>::quiet_NaN();
                    break;
                }
                // The overlap has its own mean even though the record's mean is already gone, so
                // it is removed again here. For an x part of 2, 3 the energy is 13 - 5 * 5 / 2 =
                // 0.5.
                const long double wx = sx[from + m] - sx[from];
                const long double n = (long double)(m);
                exx -= wx * wx / n;
                eyy -= sy[m] * sy[m] / n;
                exy -= wx * sy[m] / n;
            }
            // Measured against the whole record, so rounding residue of a silent or constant part
            // does not pass for signal. It also keeps zero out of the division below.
            if (exx <= negligible * sxx[nx] || eyy <= negligible * syy[ny]) {
                r[k] = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            // Rounding can push a perfect match slightly past 1, hence the clamp.
            r[k] = std::clamp(double(exy / std::sqrt(exx * eyy)), -1.0, 1.0);
            break;
        }
        }
    }
    return r;
}

} // namespace kvr::math::fftw
