/*
 * Correlates a channel with a stored reference. The method chosen decides how a block is handled:
 * factor computes a correlation coefficient from a sliding window, faltung convolves directly and
 * carries tails into the next block, and fft works on the block together with a stretch of
 * history. Setting the reference prepares its centred copy and energy and makes the window as long
 * as the reference. Carried state is cleared when the method, reference or rate changes.
 */
#include "kvr_math/moving_corr.h"

#include "kvr_math/fftw_corr.h"
#include "kvr_math/fftw_sngl.h"

#include "kvr_core/setting_entry.h"

#include <QByteArray>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace kvr::math::moving {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

int read_int(const QDomElement& element, const char* name, const char* fallback)
{
    bool ok = false;
    const int v = element.attribute(QString::fromLatin1(name), QString::fromLatin1(fallback)).toInt(&ok);
    return ok ? v : 0;
}

} // namespace

corr::corr(kvr::analog_data* parent, methods method, bool hidden)
    : data(parent, hidden), m_method(int(method)), m_normalization(method == factor ? coefficient : sum)
{
    set_name(tr("corr"));
}

corr::corr(kvr::analog_data* parent, bool hidden) : corr(parent, fft, hidden) {}

corr::~corr()
{
    prepare_deleting();
}

// ---- settings

void corr::set_method(methods value)
{
    {
        device_lock lock(this);
        if (int(value) == m_method.load(std::memory_order_relaxed))
            return;
        m_method.store(int(value), std::memory_order_relaxed);
        // The history, tails and sums belong to the previous method and must not leak into the
        // next one's output.
        reset_state();
    }
    emit method_changed();
}

void corr::set_normalization(normalizations value)
{
    {
        device_lock lock(this);
        // A negative number becomes a huge unsigned one, so the single comparison refuses values
        // on both sides of the range.
        if (unsigned(value) > unsigned(coefficient) ||
            int(value) == m_normalization.load(std::memory_order_relaxed))
            return;
        m_normalization.store(int(value), std::memory_order_relaxed);
    }
    emit normalization_changed();
}

void corr::set_subtract_mean(bool value)
{
    {
        device_lock lock(this);
        if (value == m_subtract_mean.load(std::memory_order_relaxed))
            return;
        m_subtract_mean.store(value, std::memory_order_relaxed);
    }
    emit subtract_mean_changed();
}

void corr::set_reference(const QJsonArray& array)
{
    std::vector<double> y;
    y.reserve(std::size_t(array.size()));
    for (const QJsonValue& v : array)
        y.push_back(v.isDouble() ? v.toDouble() : 0.0);
    set_array_y(y.cbegin(), y.cend());
}

void corr::set_array_y(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    device_lock lock(this, QStringLiteral("set array"));
    m_reference.assign(first, last);
    const std::size_t M = m_reference.size();
    m_history.clear();
    m_centred.clear();
    m_reference_energy = 0;
    if (M > 0) {
        long double total = 0;
        for (double v : m_reference)
            total += v;
        // For the reference 1, 2, 3 the mean is 2, the centred copy -1, 0, 1 and the energy 2.
        const double mean = double(total / (long double)(M));
        m_centred.resize(M);
        for (std::size_t i = 0; i < M; ++i) {
            m_centred[i] = m_reference[i] - mean;
            m_reference_energy += m_centred[i] * m_centred[i];
        }
    }
    m_window_sum = 0;
    m_window_sum_squares = 0;
    // The window must span exactly M samples, as get_value() refuses other lengths: 50 samples at
    // a rate of 1000 are 0.05 s.
    set_time(double(M) / get_rate());
    reset_state();
}

void corr::get_array_y(std::back_insert_iterator<std::vector<double>> out) const
{
    device_lock lock(this);
    std::copy(m_reference.begin(), m_reference.end(), out);
}

void corr::reset_tais()
{
    const std::size_t M = m_reference.size();
    // Convolving a block with M values reaches M - 1 samples past its end; the test keeps an empty
    // reference from wrapping around.
    m_tails.assign(M > 0 ? M - 1 : 0, 0.0);
}

void corr::clear_running()
{
    m_history.clear();
    m_window_sum = 0;
    m_window_sum_squares = 0;
    reset_tais();
}

void corr::reset_state()
{
    data::reset_state();
    clear_running();
}

void corr::update_rate()
{
    {
        device_lock lock(this);
        clear_running();
        // The number of samples stays M, so the time has to be worked out again for the new rate.
        set_time(double(m_reference.size()) / get_rate());
    }
    data::update_rate();
}

// ---- factor

void corr::add_value(double value)
{
    m_window_sum += value;
    m_window_sum_squares += value * value;
    // Only a window as long as the reference is ever correlated.
    const std::size_t L = std::size_t(values_size());
    if (L != m_reference.size())
        return;
    if (real_count() == 1) {
        m_mirror.assign(2 * L, 0.0);
        m_mirror_at = 0;
    }
    // Each sample is stored twice, L apart, so the last L samples lie in one run from m_mirror_at.
    // With L = 3, after a, b, c, d the position is 1 and slots 1 to 3 hold b, c, d.
    m_mirror[m_mirror_at] = value;
    m_mirror[m_mirror_at + L] = value;
    if (++m_mirror_at == L)
        m_mirror_at = 0;
}

void corr::remove_value(double value)
{
    m_window_sum -= value;
    m_window_sum_squares -= value * value;
}

double corr::get_value() const
{
    const std::size_t N = std::size_t(values_size());
    if (N <= 1 || real_count() != N || N != m_reference.size() || m_mirror.size() != 2 * N)
        return nan;
    const double n = double(N);
    const double mean = m_window_sum / n;
    // Sum of squared deviations from the mean, expanded so that it needs only the two running
    // sums.
    const double sxx = m_window_sum_squares - 2 * mean * m_window_sum + n * mean * mean;
    // Oldest sample against the first reference sample.
    const double* w = m_mirror.data() + m_mirror_at;
    const double* c = m_centred.data();
    double sxy = 0;
    for (std::size_t i = 0; i < N; ++i)
        sxy += (w[i] - mean) * c[i];
    // A constant signal or reference has no spread to divide by. The negated tests also catch NaN
    // and an sxx that rounding pushed below zero.
    if (!(sxx > 0) || !(m_reference_energy > 0))
        return nan;
    return sxy / std::sqrt(m_reference_energy * sxx);
}

// ---- blocks

void corr::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    const int m = m_method.load(std::memory_order_relaxed);
    if (m == factor) {
        data::set_data(first, last);
        return;
    }
    if (first == last)
        return;
    if (m == faltung) {
        // The input may be this channel's own block, which becomes the output.
        m_input.assign(first, last);
        run_faltung();
    } else if (m == fft) {
        run_fft(first, last);
    } else {
        assign(std::size_t(last - first), nan);
    }
    analog_data::set_data(begin(), end());
}

void corr::run_faltung()
{
    const std::vector<double>& x = m_input;
    const std::size_t n = x.size();
    const std::size_t M = m_reference.size();
    assign(n, 0.0);
    double* out = std::vector<double>::data();

    // Tails of earlier blocks go out first, and a short block uses up just a part: with 4 tails
    // and 3 samples, three go out, the fourth moves to slot 0 and slots 1 to 3 become zero.
    const std::size_t carried = std::min(n, m_tails.size());
    std::copy_n(m_tails.begin(), carried, out);
    std::copy(m_tails.begin() + std::ptrdiff_t(carried), m_tails.end(), m_tails.begin());
    std::fill(m_tails.end() - std::ptrdiff_t(carried), m_tails.end(), 0.0);

    double* tails = m_tails.data();
    for (std::size_t i = 0; i < M; ++i) {
        // Taking the reference backwards makes the convolution a correlation: the newest sample
        // meets the last reference value.
        const double c = m_centred[M - 1 - i];
        // Products beyond the block's end go to the tails. With n = 4 and i = 2, samples 0 and 1
        // land in out[2] and out[3], samples 2 and 3 in tails[0] and tails[1].
        const std::size_t inside = i < n ? n - i : 0;
        for (std::size_t k = 0; k < inside; ++k)
            out[i + k] += c * x[k];
        for (std::size_t k = inside; k < n; ++k)
            tails[i + k - n] += c * x[k];
    }
}

void corr::run_fft(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    const std::size_t h = m_history.size();
    const std::size_t n = std::size_t(last - first);
    std::vector<double> x;
    x.reserve(h + n);
    x.insert(x.end(), m_history.begin(), m_history.end());
    x.insert(x.end(), first, last);
    const std::size_t L = x.size();
    const std::size_t M = m_reference.size();
    assign(n, nan);
    if (M == 0) {
        m_history.clear();
        return;
    }
    if (L >= M) {
        normalizations norm = normalization();
        // x is history plus block, so its length depends on the block size; overlap_length stands
        // in for record_length.
        if (norm == record_length)
            norm = overlap_length;
        std::vector<double> r;
        {
            QMutexLocker shared(&kvr::math::fftw::sngl::using_out_mutex);
            r = kvr::math::fftw::corr::calculate(
                x, m_reference, false, kvr::math::fftw::corr::normalizations(int(norm)), subtract_mean());
        }
        // r[j] correlates x[j .. j + M - 1] with the reference; a failed
        // calculation leaves the block NaN.
        if (r.size() == L) {
            // Output k belongs to the window ending at x[h + k]. With M = 4 and no history, k = 0
            // to 2 stay NaN and k = 3 takes r[0].
            for (std::size_t k = 0; k < n; ++k)
                if (h + k + 1 >= M)
                    (*this)[k] = r[h + k + 1 - M];
        }
    }
    // M - 1 samples are enough to complete the window of the next block's first sample; blocks
    // shorter than that add up here.
    const std::size_t keep = std::min(L, M - 1);
    m_history.assign(x.end() - std::ptrdiff_t(keep), x.end());
}

// ---- descriptor and XML

QJsonObject corr::settings() const
{
    QJsonObject s = analog_data::settings();
    s.insert(QStringLiteral("20_normalization"),
             setting_entry::choice(
                 int(normalization()),
                 QJsonArray{tr("Sum"), tr("Record length"), tr("Overlap length"), tr("Coefficient (-1..1)")},
                 tr("Normalization")));
    s.insert(QStringLiteral("21_subtract_mean"), setting_entry::check(subtract_mean(), tr("Subtract mean")));
    return s;
}

bool corr::set_parameter(const QString& name, const QVariant& value)
{
    if (analog_data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("normalization")) {
        set_normalization(normalizations(value.toInt()));
        return true;
    }
    if (name == QLatin1String("subtract_mean")) {
        set_subtract_mean(value.toBool());
        return true;
    }
    return false;
}

void corr::save(QDomElement& element)
{
    analog_data::save(element);
    QByteArray raw;
    {
        device_lock lock(this);
        raw.resize(qsizetype(m_reference.size() * sizeof(double)));
        char* p = raw.data();
        for (double v : m_reference) {
            // The bits are written big-endian, eight bytes a value, so the text does not depend on
            // the machine's byte order.
            quint64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            qToBigEndian(bits, p);
            p += sizeof bits;
        }
    }
    element.setAttribute(QStringLiteral("array_y"), QString::fromLatin1(raw.toBase64()));
    element.setAttribute(QStringLiteral("method"), int(method()));
    element.setAttribute(QStringLiteral("normalization"), int(normalization()));
    element.setAttribute(QStringLiteral("subtract_mean"), subtract_mean() ? 1 : 0);
}

void corr::load(const QDomElement& element)
{
    analog_data::load(element);
    const QByteArray raw = QByteArray::fromBase64(element.attribute(QStringLiteral("array_y")).toLatin1());
    // The division drops an incomplete last value: 20 bytes give two.
    std::vector<double> y(std::size_t(raw.size()) / sizeof(double));
    for (std::size_t i = 0; i < y.size(); ++i) {
        const quint64 bits = qFromBigEndian<quint64>(raw.constData() + i * sizeof(double));
        std::memcpy(&y[i], &bits, sizeof bits);
    }
    set_array_y(y.cbegin(), y.cend());
    // The method comes before the normalization, whose default for a missing attribute depends on
    // it.
    set_method(methods(read_int(element, "method", "0")));
    set_normalization(normalizations(read_int(element, "normalization", method() == factor ? "3" : "0")));
    set_subtract_mean(read_int(element, "subtract_mean", "1") != 0);
}

bool corr::apply_member(const QString& key, const QJsonValue& value)
{
    // The window length follows the reference, so a time of its own is refused here.
    if (key == QLatin1String("time"))
        return false;
    if (key == QLatin1String("method")) {
        set_method(methods(value.toInt(fft)));
        return true;
    }
    if (key == QLatin1String("reference")) {
        set_reference(value.toArray());
        return true;
    }
    return data::apply_member(key, value);
}

} // namespace kvr::math::moving
