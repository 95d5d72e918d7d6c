/*
 * Maintains a running sum of squares over the window and publishes its root mean, linear or in
 * decibels. The copying hooks must run in pairs around each overwrite, or the sum drifts from the
 * window's content. Separately, validate_capture() recomputes the RMS from the stored samples to
 * check a finished single-shot capture.
 */
#include "kvr_math/instant_rms.h"

#include <algorithm>
#include <cmath>

namespace kvr::math::instant {

namespace {

double squares(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    double s = 0;
    for (; first != last; ++first)
        s += *first * *first;
    return s;
}

} // namespace

rms::rms(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    m_unit.store(config.value(QStringLiteral("view")).toInt(0), std::memory_order_relaxed);
    if (name().isEmpty())
        set_name(tr("rms"));
}

rms::~rms()
{
    prepare_deleting();
}

void rms::set_unit(kvr::units value)
{
    if (value == unit())
        return;
    m_unit.store(value, std::memory_order_relaxed);
    emit unit_changed();
}

void rms::before_copying_data(iterator first, iterator last)
{
    m_sum_squares -= squares(first, last);
}

void rms::after_copying_data(iterator first, iterator last)
{
    m_sum_squares += squares(first, last);
}

double rms::linear_rms() const
{
    const std::size_t n = window().size();
    // An empty window gives 0 instead of dividing by zero.
    return n == 0 ? 0.0 : std::sqrt(m_sum_squares / double(n));
}

void rms::calculate()
{
    double v = linear_rms();
    if (unit() == kvr::unit_db)
        v = 20.0 * std::log10(v / (source() ? source()->reference() : 0.0));
    set_value(v);
}

void rms::set_time()
{
    m_sum_squares = 0;
}

// Checks run from cheap to costly, and the first failure returns a map holding only its code.
// Later mismatches keep the measured figures and replace just the code.
QVariantMap rms::validate_capture(double frequency, double duration, double max_half_difference) const
{
    const auto answer = [](const char* code) {
        return QVariantMap{{QStringLiteral("code"), QString::fromLatin1(code)}};
    };
    if (!std::isfinite(frequency) || !(frequency > 0) || !std::isfinite(duration) || !(duration > 0) ||
        !std::isfinite(max_half_difference) || max_half_difference < 0)
        return answer("invalid_arguments");

    capture_device_lock lock(source());
    // A write position of 0 means the buffer has just wrapped, so slot 0 holds the oldest sample
    // and the two halves below are in time order.
    if (!is_single_shot() || is_running() || values().isEmpty() || write_position() != 0)
        return answer("capture_not_ready");
    const std::vector<double>& w = window();
    const std::size_t n = w.size();
    if (n < 10)
        return answer("no_samples");
    // One NaN or infinity would spoil the sums below, so it gets its own code.
    if (!std::all_of(w.begin(), w.end(), [](double x) { return std::isfinite(x); }))
        return answer("non_finite_sample");

    // With an odd count the second half is one longer: 11 samples split into 5 and 6, hence the
    // divisor n - h.
    const std::size_t h = n / 2;
    const double first_half = squares(w.begin(), w.begin() + std::ptrdiff_t(h));
    const double second_half = squares(w.begin() + std::ptrdiff_t(h), w.end());
    const double first = std::sqrt(first_half / double(h));
    const double second = std::sqrt(second_half / double(n - h));
    const double whole = std::sqrt((first_half + second_half) / double(n));
    const double measured = get_value();
    if (!std::isfinite(whole) || !(whole > 0) || !std::isfinite(measured) || !(measured > 0))
        return answer("invalid_rms");

    // Relative to the recomputed value: 2.0 against a published 1.8 gives 0.1, which exceeds the
    // 0.05 limit.
    const double difference = std::abs(whole - measured) / whole;
    QVariantMap m{
        {QStringLiteral("code"), QStringLiteral("ok")}, {QStringLiteral("sample_count"), qulonglong(n)},
        {QStringLiteral("first_rms"), first},           {QStringLiteral("second_rms"), second},
        {QStringLiteral("whole_rms"), whole},           {QStringLiteral("sdk_rms"), measured},
        {QStringLiteral("sdk_difference"), difference}};
    if (difference > 0.05) {
        m.insert(QStringLiteral("code"), QStringLiteral("sdk_mismatch"));
    } else if (frequency * duration >= 10) {
        // Halves of 1.0 and 1.2 differ by 0.2 / 1.1, about 0.18. The floor keeps the divisor above
        // zero.
        const double half = std::abs(first - second) / std::max(1e-12, (first + second) / 2);
        m.insert(QStringLiteral("half_difference"), half);
        if (half > max_half_difference)
            m.insert(QStringLiteral("code"), QStringLiteral("half_mismatch"));
    }
    return m;
}

} // namespace kvr::math::instant
