/*
 * Offers scripts statistics over JSON arrays by turning them into vectors of doubles first. The
 * functions on two arrays go through common_ranges(), which yields two vectors of equal length or
 * two empty ones, and their shorter overloads only fill in the ranges. The functions on one array
 * convert it whole with numbers_of() and leave the calculation to mathFunctions.
 */
#include "kvr_script/engine.h"

#include <kvr_math/mathFunctions.h>

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kvr::scr {

// ---------------------------------------------------------------------------
// Array statistics

namespace {

// The two ranges of the common rule, both cut to the shorter one. A range may
// begin before its array (those places read as 0) but never holds more values
// than its array has.
void common_ranges(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y, int start_y,
                   int count_y, std::vector<double>& a, std::vector<double>& b)
{
    // With 10 values, start 8 and count 5 give min(10, 13) - 8 = 2; start -3 and count 20 give 13,
    // capped to 10; start 12 gives a negative length, which ends as empty ranges. The 64-bit type
    // keeps start + count from overflowing int.
    const auto length = [](const QJsonArray& v, qint64 start, qint64 count) {
        const qint64 size = qint64(v.size());
        return std::min(std::min(size, start + count) - start, size);
    };
    const qint64 n = std::min(length(x, start_x, count_x), length(y, start_y, count_y));
    a.clear();
    b.clear();
    if (n <= 0)
        return;
    // With start -2 the first two places read as 0, and so does an element that is not a number.
    const auto element = [](const QJsonArray& v, qint64 i) {
        return i >= 0 && i < qint64(v.size()) ? v.at(qsizetype(i)).toDouble(0.0) : 0.0;
    };
    a.resize(size_t(n));
    b.resize(size_t(n));
    for (qint64 k = 0; k < n; ++k) {
        a[size_t(k)] = element(x, start_x + k);
        b[size_t(k)] = element(y, start_y + k);
    }
}

// Keeps length and positions: an element that is not a number becomes 0 and is not dropped.
std::vector<double> numbers_of(const QJsonArray& values)
{
    std::vector<double> out;
    out.reserve(size_t(values.size()));
    for (const QJsonValue& v : values)
        out.push_back(v.toDouble(0.0));
    return out;
}

int size_of(const QJsonArray& values)
{
    // The range parameters are int, so a larger size is capped instead of wrapping to a negative
    // count.
    return int(std::min<qsizetype>(values.size(), std::numeric_limits<int>::max()));
}

} // namespace

QJsonArray engine::get_faltung(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                               int start_y, int count_y) const
{
    std::vector<double> a;
    std::vector<double> b;
    common_ranges(x, start_x, count_x, y, start_y, count_y, a, b);
    QJsonArray out;
    if (a.empty())
        return out;
    for (double c : mathFunctions::faltung(a, b))
        out.append(c);
    return out;
}

QJsonArray engine::get_faltung(const QJsonArray& x, const QJsonArray& y) const
{
    return get_faltung(x, 0, size_of(x), y, 0, size_of(y));
}

double engine::get_correl_factor(const QJsonArray& x, int start_x, int count_x, const QJsonArray& y,
                                 int start_y, int count_y) const
{
    std::vector<double> a;
    std::vector<double> b;
    common_ranges(x, start_x, count_x, y, start_y, count_y, a, b);
    if (a.empty())
        return 0.0;
    // The means cover only the cut ranges, not the whole arrays.
    const double mean_a = mathFunctions::mean(a.cbegin(), a.cend());
    const double mean_b = mathFunctions::mean(b.cbegin(), b.cend());
    double s_ab = 0.0;
    double s_aa = 0.0;
    double s_bb = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        const double da = a[k] - mean_a;
        const double db = b[k] - mean_b;
        s_ab += da * db;
        s_aa += da * da;
        s_bb += db * db;
    }
    // For 1, 2, 3 against 2, 4, 6 the sums are 4, 2 and 8, so the result is 4 / sqrt(16) = 1. The
    // missing division by the count would cancel out here.
    return s_ab / std::sqrt(s_aa * s_bb);
}

double engine::get_correl_factor(const QJsonArray& x, const QJsonArray& y, int start, int count) const
{
    return get_correl_factor(x, start, count, y, start, count);
}

double engine::get_correl_factor(const QJsonArray& x, const QJsonArray& y) const
{
    // Taking the count from x alone is enough, since common_ranges() cuts both to the shorter: 5
    // values against 3 compare the first 3.
    return get_correl_factor(x, y, 0, size_of(x));
}

double engine::get_kurt_value(const QJsonArray& data_array) const
{
    const std::vector<double> values = numbers_of(data_array);
    return mathFunctions::kurt(values.cbegin(), values.cend());
}

double engine::get_var_value(const QJsonArray& data_array) const
{
    const std::vector<double> values = numbers_of(data_array);
    return mathFunctions::var(values.cbegin(), values.cend());
}

} // namespace kvr::scr
