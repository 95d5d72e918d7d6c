// The oscilloscope's pure steps; see live_scope_math.h.

#include "recorder/live_scope_math.h"

#include "vovezero/charts/packed_points.h"

#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_crest.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_kurt.h>
#include <kvr_math/moving_max.h>
#include <kvr_math/moving_median.h>
#include <kvr_math/moving_min.h>
#include <kvr_math/moving_msd.h>
#include <kvr_math/moving_offset.h>
#include <kvr_math/moving_peak.h>
#include <kvr_math/moving_peak_to_peak.h>
#include <kvr_math/moving_period.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_var.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vovezero::live {

// NaN fails the comparison with 2.0 as well, so it also gives the minimum. At 10 samples per
// second, 0.25 s gives ceil(2.5) = 3. The floor of 2 keeps h - 1 at 1 or more for the callers that
// place a trigger inside the window.
std::size_t windowLength(double rate, double windowSeconds)
{
    const double h = std::ceil(rate * windowSeconds);
    return h > 2.0 ? static_cast<std::size_t>(h) : 2;
}

// Needs h of at least 1, because h - 1 is unsigned; windowLength guarantees it. The result is held
// to 0..h - 1, so the trigger point stays inside the window: h = 101 with 10 percent gives 10, and
// 100 percent or more gives 100, the last sample.
std::size_t pretriggerSamples(std::size_t h, double prehistory)
{
    const double pre = std::round(prehistory * static_cast<double>(h - 1) / 100.0);
    return std::min(h - 1, static_cast<std::size_t>(std::max(0.0, pre)));
}

std::optional<double> findTriggerShift(const std::vector<double>& samples, double rate,
                                       const TriggerOptions& options)
{
    const std::size_t n = samples.size();
    const std::size_t h = windowLength(rate, options.windowSeconds);
    if (n < h)
        return std::nullopt;
    const std::size_t pre = pretriggerSamples(h, options.prehistory);
    // The test reads samples[i - 1], so position 0 can't be a crossing even when nothing precedes
    // the trigger.
    const std::size_t lowest = pre == 0 ? 1 : pre;
    // Trigger index of the newest whole window. With n = 1000, h = 101 and pre = 10 that window
    // covers 899..999 and start is 909. The check above keeps n - h from wrapping.
    const std::size_t start = pre + n - h;
    const double level = options.threshold;
    // Happens only when pre is 0 and the frame is exactly one window long: start is then 0 and has
    // no left neighbour.
    if (lowest > start)
        return std::nullopt;
    // Walks back in time, so the newest crossing that still leaves room for a full window wins.
    // The exit test sits at the bottom so that `lowest` itself is examined.
    for (std::size_t i = start;; --i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (std::isfinite(a) && std::isfinite(b)) {
            // The old side is strict and the new side inclusive, so a signal that reaches the
            // level and rests there triggers once: rising through -1, 0, 0, 1 at level 0 matches
            // only the first 0.
            const bool crossed = options.rising ? (a < level && level <= b) : (a > level && level >= b);
            if (crossed)
                return static_cast<double>(start - i) / rate;
        }
        if (i == lowest)
            break;
    }
    return std::nullopt;
}

bool cutFrame(std::vector<double>& samples, double rate, double windowSeconds, double shiftSeconds)
{
    const std::size_t n = samples.size();
    const std::size_t h = windowLength(rate, windowSeconds);
    // findTriggerShift returns whole samples divided by the rate; rounding recovers that count
    // even if the product lands slightly beside the integer.
    const double drop = std::round(rate * shiftSeconds);
    // Capped as a double before the conversion, since casting a value beyond the integer's range
    // is undefined. A negative shift drops nothing, and a shift longer than the frame drops all of
    // it.
    const std::size_t d = drop <= 0.0 ? 0 : std::min(n, static_cast<std::size_t>(std::min(drop, 1e18)));
    const std::size_t u = n - d;
    if (u >= h) {
        // The tail goes first because u and u - h are indices into the uncut frame. With n = 1000,
        // h = 101 and a drop of 9, u is 991 and samples 890..990 remain; a crossing found at 900
        // then sits at offset 10, the pre-trigger position.
        samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(u), samples.end());
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(u - h));
        return true;
    }
    samples.resize(u);
    return false;
}

QVariantList reducedWaveform(const std::vector<double>& samples)
{
    const std::size_t n = samples.size();
    // With 300 samples or fewer each bucket holds one sample, so the waveform is passed on
    // unreduced. An empty frame has no buckets, and the division by `buckets` below is never
    // reached.
    const std::size_t buckets = std::min<std::size_t>(n, 300);
    const double xScale = n > 1 ? 1.0 / static_cast<double>(n - 1) : 0.0;
    QVariantList points;
    points.reserve(static_cast<qsizetype>(2 * buckets));
    const auto point = [&](std::size_t i) {
        return QVariantMap{{QStringLiteral("x"), static_cast<double>(i) * xScale},
                           {QStringLiteral("y"), samples[i]}};
    };
    for (std::size_t k = 1; k <= buckets; ++k) {
        // Integer bounds let neighbouring buckets share an edge, so no sample is skipped or
        // counted twice, and none is empty because n >= buckets. For n = 1000 the first three are
        // 0..2, 3..5 and 6..9.
        const std::size_t from = (k - 1) * n / buckets;
        const std::size_t to = k * n / buckets;
        std::size_t low = from;
        std::size_t high = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            if (samples[i] < samples[low])
                low = i;
            if (samples[i] > samples[high])
                high = i;
        }
        // Drawing both extremes keeps narrow spikes visible, and the lower index first keeps x
        // increasing. A flat bucket or one with a single sample gives one point, so the list holds
        // at most 600.
        points.append(point(std::min(low, high)));
        if (low != high)
            points.append(point(std::max(low, high)));
    }
    return points;
}

double scaledRms(const std::vector<double>& samples, double minimum, double maximum)
{
    // The caller must pass extremes that bound the samples; only then does every scaled value lie
    // in -1..1.
    const double scale = std::abs(maximum) > std::abs(minimum) ? std::abs(maximum) : std::abs(minimum);
    if (samples.empty() || scale == 0.0)
        return 0.0;
    double sum = 0.0;
    for (const double x : samples) {
        const double y = x / scale;
        sum += y * y;
    }
    // Rounding in the sum could push the mean square just above 1, and the RMS above the largest
    // magnitude; the cap prevents that. For 3 and -4 the scale is 4, the mean square 0.78125 and
    // the result about 3.54.
    const double meanSquare = std::min(1.0, sum / static_cast<double>(samples.size()));
    return scale * std::sqrt(meanSquare);
}

namespace {

QVariant finiteOrInvalid(long double value)
{
    // Narrowed before the test, because a finite long double can still be too large for a double.
    // Such a value is stored under its key as an invalid QVariant.
    const double v = static_cast<double>(value);
    return std::isfinite(v) ? QVariant(v) : QVariant();
}

// Takes its own copy because nth_element reorders the data. The span must not be empty.
double median(std::vector<double> span)
{
    const std::size_t m = span.size();
    const auto upper = span.begin() + static_cast<std::ptrdiff_t>(m / 2);
    std::nth_element(span.begin(), upper, span.end());
    if (m % 2 == 1)
        return *upper;
    // After nth_element nothing before `upper` is greater than it, so the largest element there is
    // the lower middle value. For 4, 1, 3, 2 the middle pair is 2 and 3, giving 2.5.
    const double lower = *std::max_element(span.begin(), upper);
    return (lower + *upper) / 2.0;
}

// Upward crossings of `level` (a sample at or below it followed by one above
// it): (k - 1) crossings per (last - first) samples, 0 below two crossings.
double crossingFrequency(const double* span, std::size_t m, double level, double rate)
{
    std::size_t count = 0;
    std::size_t firstAt = 0;
    std::size_t lastAt = 0;
    for (std::size_t i = 1; i < m; ++i) {
        if (span[i - 1] <= level && level < span[i]) {
            if (count == 0)
                firstAt = i;
            lastAt = i;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    // Counting whole cycles between the first and last crossing ignores the partial ones at the
    // edges. Crossings at 10, 60 and 110 at 1000 samples per second give 2 * 1000 / 100 = 20. Two
    // crossings can't share an index, so the divisor is not zero.
    return static_cast<double>(count - 1) * rate / static_cast<double>(lastAt - firstAt);
}

} // namespace

QVariantMap spanMeasurements(const std::vector<double>& samples, double rate, double minimumTime,
                             double maximumTime)
{
    const std::size_t n = samples.size();
    if (n == 0 || !(rate > 0.0) || !std::isfinite(rate))
        return {};
    const double t0 = std::max(minimumTime, 0.0);
    const double t1 = std::min(maximumTime, static_cast<double>(n - 1) / rate);
    // Written as a negation so that NaN limits are refused along with reversed ones.
    if (!(t0 <= t1))
        return {};
    // Sample i lies at i / rate, and both limits are inclusive. At rate 10, the times 0.25 to 0.65
    // give indices 3 up to but excluding 7, four samples; 0.21 to 0.29 falls between two samples
    // and gives none.
    const double firstIndex = std::ceil(t0 * rate);
    const double endIndex = std::min(std::floor(t1 * rate) + 1.0, static_cast<double>(n));
    if (!(firstIndex < endIndex))
        return {};
    const auto first = static_cast<std::size_t>(firstIndex);
    const std::size_t m = static_cast<std::size_t>(endIndex) - first;
    const double* span = samples.data() + first;
    double minimum = span[0];
    double maximum = span[0];
    for (std::size_t i = 0; i < m; ++i) {
        if (!std::isfinite(span[i]))
            return {};
        minimum = std::min(minimum, span[i]);
        maximum = std::max(maximum, span[i]);
    }
    // Work on values in -1..1 keeps the second and fourth powers from overflowing. Results are
    // multiplied back by the scale, the variance by its square. An all-zero span is left as zeros
    // instead of being divided by 0.
    const long double scale = std::max(std::abs(minimum), std::abs(maximum));
    const auto scaled = [&](double x) {
        return scale > 0 ? static_cast<long double>(x) / scale : 0.0L;
    };
    const auto count = static_cast<long double>(m);
    long double sum = 0;
    long double squares = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const long double y = scaled(span[i]);
        sum += y;
        squares += y * y;
    }
    const long double mean = sum / count;
    long double m2 = 0;
    long double m4 = 0;
    // A second pass, since the deviations need the finished mean.
    for (std::size_t i = 0; i < m; ++i) {
        const long double d = scaled(span[i]) - mean;
        m2 += d * d;
        m4 += d * d * d * d;
    }
    // Halving before adding avoids overflow for extremes near the double limit. This midpoint, not
    // the mean, is also the level for the frequency crossings.
    const double offset = 0.5 * minimum + 0.5 * maximum;
    QVariantMap out;
    out.insert(QStringLiteral("mean"), finiteOrInvalid(scale * mean));
    out.insert(QStringLiteral("median"), finiteOrInvalid(median({span, span + m})));
    out.insert(QStringLiteral("rms"), finiteOrInvalid(scale * std::sqrt(squares / count)));
    if (m >= 2) {
        out.insert(QStringLiteral("stddev"), finiteOrInvalid(scale * std::sqrt(m2 / (count - 1))));
        out.insert(QStringLiteral("variance"), finiteOrInvalid(scale * scale * m2 / (count - 1)));
    }
    // The divisors count - 2 and count - 3 need four samples, and a constant span has no spread to
    // divide by; the key is then absent. This is the sample-corrected excess kurtosis, in which
    // the scale cancels out. For 1, 2, 3, 4 the moment ratio is 1.64, so (1.64 + 1.2 - 3) * 15 / 2
    // = -1.2.
    if (m >= 4 && m2 / count > 0) {
        const long double moment2 = m2 / count;
        const long double kurtosis = ((m4 / count) / (moment2 * moment2) + 6.0L / (count + 1) - 3.0L) *
                                     (count * count - 1) / ((count - 2) * (count - 3));
        out.insert(QStringLiteral("kurtosis"), finiteOrInvalid(kurtosis));
    }
    out.insert(QStringLiteral("minimum"), finiteOrInvalid(minimum));
    out.insert(QStringLiteral("maximum"), finiteOrInvalid(maximum));
    const double frequency = crossingFrequency(span, m, offset, rate);
    // Without two crossings both keys are left out, which also avoids the reciprocal of 0.
    if (frequency > 0) {
        out.insert(QStringLiteral("frequency"), finiteOrInvalid(frequency));
        out.insert(QStringLiteral("period"), finiteOrInvalid(1.0L / frequency));
    }
    out.insert(QStringLiteral("offset"), finiteOrInvalid(offset));
    out.insert(QStringLiteral("peak"), finiteOrInvalid(0.5 * maximum - 0.5 * minimum));
    out.insert(QStringLiteral("range"), finiteOrInvalid(maximum - minimum));
    out.insert(QStringLiteral("sampleCount"), static_cast<double>(m));
    return out;
}

QVariantMap spectrumMap(const std::vector<double>& lines, double resolution)
{
    QList<QPointF> points(static_cast<qsizetype>(lines.size()));
    QPointF* to = points.data();
    for (std::size_t i = 0; i < lines.size(); ++i)
        to[i] = QPointF(static_cast<double>(i) * resolution, lines[i]);
    // Both iterators are dereferenced below and size() - 1 is unsigned, hence the need for at
    // least one line.
    const auto [low, high] = std::minmax_element(lines.begin(), lines.end());
    return {{QStringLiteral("samples"), PackedPoints::toVariant(std::move(points))},
            {QStringLiteral("valid"), true},
            {QStringLiteral("resolution"), resolution},
            {QStringLiteral("maximumFrequency"), static_cast<double>(lines.size() - 1) * resolution},
            {QStringLiteral("minimum"), *low},
            {QStringLiteral("maximum"), *high}};
}

bool cleanSpectrum(const std::vector<double>& lines)
{
    return !lines.empty() &&
           std::all_of(lines.begin(), lines.end(), [](double v) { return std::isfinite(v); });
}

namespace {

namespace moving = kvr::math::moving;

// The statistic of one class over the whole copy: a stand-alone channel at
// `rate` whose window spans every sample; frequency and period count the
// upward crossings of `dc`.
template <typename Statistic>
double measureWindow(double rate, std::vector<double>& samples, double dc)
{
    Statistic statistic(rate);
    // Decided at compile time, so set_dc is required only of freq and the classes derived from it;
    // for the others `dc` has no effect.
    if constexpr (std::is_base_of_v<moving::freq, Statistic>)
        statistic.set_dc(dc);
    // The sample count expressed as time: 8000 samples at rate 8000 make a window of 1 s.
    statistic.set_time(static_cast<double>(samples.size()) / rate);
    statistic.set_data(samples.begin(), samples.end());
    // The last output is the one taken. NaN stands for no output, and mnemonicPortValues leaves it
    // out.
    return statistic.empty() ? std::nan("") : statistic.back();
}

struct MnemonicMetric
{
    const char* key;
    const char* name; // UTF-8
    double (*measure)(double, std::vector<double>&, double);
};

// mnemonicMetricNames and mnemonicPortValues both read this table, so a new row appears in both.
// The row order is also the order of calculation.
const MnemonicMetric mnemonicMetrics[] = {
    {"mean", "Среднее", &measureWindow<moving::avg>},
    {"median", "Медиана", &measureWindow<moving::median>},
    {"rms", "СКЗ", &measureWindow<moving::rms>},
    {"stddev", "СКО", &measureWindow<moving::msd>},
    {"variance", "Дисперсия", &measureWindow<moving::var>},
    {"crest", "Пик-фактор", &measureWindow<moving::crest>},
    {"kurtosis", "Эксцесс", &measureWindow<moving::kurt>},
    {"minimum", "Минимум", &measureWindow<moving::min>},
    {"maximum", "Максимум", &measureWindow<moving::max>},
    {"frequency", "Частота", &measureWindow<moving::freq>},
    {"period", "Период", &measureWindow<moving::period>},
    {"offset", "Смещение", &measureWindow<moving::offset>},
    {"peak", "Пик", &measureWindow<moving::peak>},
    {"range", "Размах", &measureWindow<moving::peak_to_peak>},
};

} // namespace

QVariantMap mnemonicMetricNames()
{
    QVariantMap names;
    for (const MnemonicMetric& metric : mnemonicMetrics)
        names.insert(QLatin1String(metric.key), QString::fromUtf8(metric.name));
    return names;
}

QVariantMap mnemonicPortValues(const QVariant& unit, const QStringList& metrics, double rate,
                               std::vector<double>& samples)
{
    if (samples.empty() ||
        !std::all_of(samples.begin(), samples.end(), [](double x) { return std::isfinite(x); }))
        return {};
    QVariantMap values{{QStringLiteral("unit"), unit}};
    const bool needsDc = metrics.contains(QStringLiteral("offset")) ||
                         metrics.contains(QStringLiteral("frequency")) ||
                         metrics.contains(QStringLiteral("period"));
    // Computed once, ahead of the loop, because frequency and period need it as their crossing
    // level; the offset row then reuses it instead of running the statistic again.
    const double dc = needsDc ? measureWindow<moving::offset>(rate, samples, 0.0) : 0.0;
    for (const MnemonicMetric& metric : mnemonicMetrics) {
        const QString key = QLatin1String(metric.key);
        if (!metrics.contains(key))
            continue;
        const double v = key == QLatin1String("offset") ? dc : metric.measure(rate, samples, dc);
        if (std::isfinite(v))
            values.insert(key, v);
    }
    return values;
}

} // namespace vovezero::live
