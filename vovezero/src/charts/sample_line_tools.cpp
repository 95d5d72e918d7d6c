/*
 * Decides which samples of several value series are worth drawing at a given plot width, and
 * reports them with their common value range. linePlan() turns each series into doubles, with NaN
 * for whatever is not a finite number, and passes it to lineIndices(), which keeps at most four
 * samples per pixel column and run when the series is dense. Gaps travel as -1 in the index lists
 * and become NaN points in indexedPoints(). Dots come from flags matched against the first series,
 * judged by the flagSet() that flaggedIndices() also uses.
 */
#include "vovezero/charts/sample_line_tools.h"

#include "vovezero/charts/packed_spectrum_points.h"

#include <QJSEngine>
#include <QJSValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Bool and text types are left out on purpose of the test: finiteValue() turns true or "5" into
// NaN rather than 1 or 5.
bool isNumberType(int id)
{
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Math.min and Math.max: -0 counts below +0.
double lower(double a, double b)
{
    // Equal includes -0 against +0, which a comparison cannot separate, so the sign bit decides.
    if (a == b)
        return std::signbit(b) ? b : a;
    return b < a ? b : a;
}

double higher(double a, double b)
{
    if (a == b)
        return std::signbit(a) ? b : a;
    return b > a ? b : a;
}

// The samples of one column of a line: first, lowest, highest and last.
struct Column
{
    // -1 marks an empty column. The four indices are set and reset together, so testing the first
    // is enough.
    qsizetype first = -1;
    qsizetype lowest = -1;
    qsizetype highest = -1;
    qsizetype last = -1;

    void add(qsizetype index, double value, const QList<double>& values)
    {
        if (first < 0) {
            first = lowest = highest = last = index;
            return;
        }
        // Strict comparisons keep the earliest sample among equal values.
        if (value < values[lowest])
            lowest = index;
        if (value > values[highest])
            highest = index;
        last = index;
    }

    void flush(QList<int>& out)
    {
        if (first < 0)
            return;
        // Sorted so the line still runs left to right, then stripped of repeats: first 10, lowest
        // 12, highest 10 and last 14 become 10, 12, 14.
        qsizetype picked[4] = {first, lowest, highest, last};
        std::sort(picked, picked + 4);
        const qsizetype* end = std::unique(picked, picked + 4);
        for (const qsizetype* p = picked; p != end; ++p)
            out.append(int(*p));
        // The reset makes another flush a no-op, which lineIndices() relies on when a gap is
        // followed by a new column or by the end.
        first = lowest = highest = last = -1;
    }
};

// (index, value) of each listed sample; a -1 (the end of a line) becomes a
// (NaN, NaN) point.
QList<QPointF> indexedPoints(const QList<double>& values, const QList<int>& indices)
{
    QList<QPointF> out;
    out.reserve(indices.size());
    // The x of a point is the sample's index, not a pixel; an index that is not negative has to
    // lie within values.
    for (const int i : indices)
        out.append(i < 0 ? QPointF(notANumber, notANumber) : QPointF(double(i), values[i]));
    return out;
}

} // namespace

SampleLineTools::SampleLineTools(QJSEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

SampleLineTools::~SampleLineTools() = default;

double SampleLineTools::finiteValue(const QVariant& value)
{
    if (!isNumberType(value.typeId()))
        return notANumber;
    const double number = value.toDouble();
    return std::isfinite(number) ? number : notANumber;
}

QList<int> SampleLineTools::lineIndices(const QList<double>& values, qsizetype count, double plotWidth)
{
    QList<int> out;
    const double width = std::max(1.0, plotWidth);
    // Based on the longest series, not this one, so that samples with the same index share a
    // column across all series.
    const double denominator = double(std::max<qsizetype>(1, count - 1));
    // Thinning starts above two samples per pixel of width; below that each usable sample is kept.
    const bool thin = double(values.size()) > 2.0 * width;
    bool drawing = false;
    Column column;
    qint64 columnIndex = -1;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (std::isnan(v)) {
            // A stretch of NaNs gives a single -1, and leading NaNs give none. The pending column
            // goes out first, so its samples stay ahead of the mark.
            if (drawing) {
                column.flush(out);
                out.append(-1);
            }
            drawing = false;
            continue;
        }
        drawing = true;
        if (!thin) {
            out.append(int(i));
            continue;
        }
        // With width 100 and count 1001, index 25 falls in column floor(100 * 25 / 1000) = 2, and
        // the last index, 1000, in a column 100 of its own.
        const auto at = qint64(std::floor(width * double(i) / denominator));
        if (at != columnIndex) {
            column.flush(out);
            columnIndex = at;
        }
        column.add(i, v, values);
    }
    column.flush(out);
    // Trailing NaNs would leave a mark with nothing behind it; after this, -1 stands between two
    // runs.
    if (!out.isEmpty() && out.last() == -1)
        out.removeLast();
    return out;
}

QVariantMap SampleLineTools::linePlan(const QVariantList& seriesValues, double plotWidth,
                                      const QVariantList& flags, bool withPoints) const
{
    qsizetype count = 0;
    // Without a finite value these stay as they are, so the plan then reports a minimum above its
    // maximum.
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    QList<QList<double>> numbers;
    numbers.reserve(seriesValues.size());
    for (const QVariant& series : seriesValues) {
        const QVariantList list = series.toList();
        QList<double> values(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const double v = finiteValue(list[i]);
            values[i] = v;
            if (!std::isnan(v)) {
                minimum = lower(minimum, v);
                maximum = higher(maximum, v);
            }
        }
        // The longest length has to be known before the first lineIndices() call, hence the
        // separate loop below.
        count = std::max(count, values.size());
        numbers.append(std::move(values));
    }
    QVariantList runs;
    QVariantList points;
    runs.reserve(numbers.size());
    for (const QList<double>& values : numbers) {
        const QList<int> indices = lineIndices(values, count, plotWidth);
        runs.append(QVariant::fromValue(indices));
        if (withPoints)
            points.append(QVariant::fromValue(PackedSpectrumPoints{indexedPoints(values, indices)}));
    }
    QList<int> dots;
    if (!numbers.isEmpty()) {
        const QList<double>& first = numbers.front();
        // Flags beyond the first series are ignored, and a flagged sample that is NaN gets no dot.
        const qsizetype end = std::min(flags.size(), first.size());
        for (qsizetype i = 0; i < end; ++i) {
            if (!std::isnan(first[i]) && flagSet(flags[i]))
                dots.append(int(i));
        }
    }
    QVariantMap plan{{QStringLiteral("count"), double(count)},
                     {QStringLiteral("minimum"), minimum},
                     {QStringLiteral("maximum"), maximum},
                     {QStringLiteral("runs"), runs},
                     {QStringLiteral("dots"), QVariant::fromValue(dots)}};
    if (withPoints) {
        plan.insert(QStringLiteral("points"), points);
        plan.insert(QStringLiteral("dotPoints"),
                    QVariant::fromValue(PackedSpectrumPoints{
                        indexedPoints(numbers.isEmpty() ? QList<double>() : numbers.front(), dots)}));
    }
    return plan;
}

QList<int> SampleLineTools::flaggedIndices(const QVariantList& flags) const
{
    QList<int> out;
    // Looks at the flags alone, so unlike the dots of linePlan() an index is listed whether or not
    // a sample exists there.
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (flagSet(flags[i]))
            out.append(int(i));
    }
    return out;
}

bool SampleLineTools::flagSet(const QVariant& flag) const
{
    const int id = flag.typeId();
    if (isNumberType(id)) {
        const double number = flag.toDouble();
        // Both zeros and NaN count as not set.
        return number != 0 && !std::isnan(number);
    }
    if (id == QMetaType::Bool)
        return flag.toBool();
    if (!flag.isValid() || id == QMetaType::Nullptr)
        return false; // Number(undefined) is NaN, Number(null) is 0
    if (!m_engine)
        return false;
    // What remains, text for example, is judged by its script number: "2" is set, while "0" and
    // "abc" are not.
    const double number = m_engine->toScriptValue(flag).toNumber();
    return number != 0 && !std::isnan(number);
}
