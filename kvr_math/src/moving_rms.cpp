/*
 * Keeps a running sum of squares over the window and gives the root of its mean, or 20 log10 of
 * that root over the reference when the view is 1. Single samples go through add_value and
 * remove_value, blocks through process; both carry the same m_sum_squares forward, so one can
 * follow the other. A reset has to clear the sum together with the window.
 */
#include "kvr_math/moving_rms.h"

#include "kvr_core/setting_entry.h"

#include "moving_packed.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <typeinfo>

namespace kvr::math::moving {

rms::rms(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    set_name(tr("rms"));
}

rms::rms(double rate) : data(rate)
{
    set_name(tr("rms"));
}

rms::~rms()
{
    prepare_deleting();
}

double rms::linear_rms() const
{
    // The divisor is the number of samples present, so a window still filling with 3 and 4 gives
    // sqrt(25 / 2), about 3.54.
    const std::size_t n = real_count();
    return n == 0 ? 0.0 : std::sqrt(m_sum_squares / double(n));
}

double rms::get_value() const
{
    if (real_count() == 0)
        return 0.0;
    const double r = linear_rms();
    return view() == 1 ? 20.0 * std::log10(r / reference()) : r;
}

void rms::remove_value(double value)
{
    m_sum_squares -= value * value;
}

void rms::add_value(double value)
{
    m_sum_squares += value * value;
}

void rms::process(double* first, double* last)
{
    if (typeid(*this) != typeid(rms)) {
        data::process(first, last);
        return;
    }
    // The view and the reference hold for the block.
    const bool decibels = view() == 1;
    const double reference_value = decibels ? reference() : 1.0;
    // Both lambdas below work on this local copy; the member is out of date until the block ends.
    double sum = m_sum_squares;
    const auto fill = [&](double* from, double* to) {
        run(
            from, to, [&sum](double x) { sum -= x * x; }, [&sum](double x) { sum += x * x; },
            [&] {
                const double r = std::sqrt(sum / double(real_count()));
                return decibels ? 20.0 * std::log10(r / reference_value) : r;
            });
    };
    // The full window: the sum's chain sample by sample, the roots of
    // several samples in one packed division and square root beside it.
    const auto chunk = [&](double* x, std::size_t span, double* ring) {
        const double count = double(values_size());
#if defined(KVR_MOVING_AVX)
        if (detail::have_avx())
            sum = detail::sum_squares_roots_avx(x, ring, span, sum, count);
        else
#endif
            sum = detail::sum_squares_roots(x, ring, span, sum, count);
        // The packed loops leave linear roots in x, so decibels take a second pass: ten times the
        // reference becomes 20.
        if (decibels)
            for (std::size_t k = 0; k < span; ++k)
                x[k] = 20.0 * std::log10(x[k] / reference_value);
        // The loops above have already put the samples in the ring; what remains is to advance by
        // their number.
        advance_full(int(span));
        return span;
    };
    run_chunks(first, last, fill, chunk);
    m_sum_squares = sum;
}

void rms::reset_time()
{
    m_sum_squares = 0;
    data::reset_time();
}

void rms::save(QDomElement& element)
{
    data::save(element);
    element.setAttribute(QStringLiteral("view"), view());
}

void rms::load(const QDomElement& element)
{
    data::load(element);
    // Text that is not a number gives 0 from toInt, which selects the linear view.
    m_view.store(element.attribute(QStringLiteral("view"), QString::number(view())).toInt(),
                 std::memory_order_relaxed);
}

QJsonObject rms::settings() const
{
    QJsonObject s = data::settings();
    s.insert(QStringLiteral("30_view"),
             setting_entry::choice(view(), QJsonArray{tr("Unit"), tr("dB")}, tr("View")));
    return s;
}

bool rms::set_parameter(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("view")) {
        m_view.store(value.toInt(), std::memory_order_relaxed);
        return true;
    }
    return data::set_parameter(name, value);
}

} // namespace kvr::math::moving
