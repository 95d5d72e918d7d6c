/*
 * Places points in time on a plot by day rather than to scale, so that busy days get room and
 * empty stretches shrink. compute groups the times by local day, weights the days and the gaps
 * between them, turns the weights into slots across the plot, spreads each day's points around its
 * slot centre, and stretches the outcome towards the plot's edges. Its offsets are relative to the
 * linear time position, so they hold only for the same limits and plot size. A time without a
 * valid day keeps offset 0 and takes no part.
 */
#include "vovezero/charts/trend_layout.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vovezero::charts {

namespace {

// The range of a script Date: 10^8 days either side of the epoch.
constexpr double maximumDate = 8.64e15;

double scriptRound(double value)
{
    // Halves go up as in JavaScript's Math.round: -2.5 gives -2, where std::round gives -3.
    return std::floor(value + 0.5);
}

double bounded(double value, double low, double high)
{
    // When low exceeds high, as on a plot narrower than its two insets, the result is low;
    // std::clamp would be undefined there.
    return std::max(low, std::min(high, value));
}

struct Entry
{
    int index;
    double time;
};

struct Group
{
    double dayStart = 0;
    QList<Entry> entries;
    double weight = 0;
    int emptyDays = 0;
    double gapWeight = 0;
};

} // namespace

double TrendLayout::localMidnight(double milliseconds)
{
    // Must come before the cast, as converting an out-of-range double to qint64 is undefined.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > maximumDate)
        return std::numeric_limits<double>::quiet_NaN();
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(milliseconds)), Qt::LocalTime);
    return double(time.date().startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
}

double TrendLayout::MidnightCache::midnight(double milliseconds)
{
    // Half-open, so the next midnight belongs to the next day. NaN fails the test and leaves the
    // cache as it was.
    if (milliseconds >= m_start && milliseconds < m_end)
        return m_start;
    const double start = localMidnight(milliseconds);
    if (!std::isfinite(start))
        return start;
    const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(start), Qt::LocalTime).date();
    m_start = start;
    // Taken from the calendar, since a day can last 23 or 25 hours when the clocks change.
    m_end = double(day.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
    return start;
}

TrendLayout::Result TrendLayout::compute(const QList<double>& times, const Settings& s)
{
    Result result;
    const qsizetype n = times.size();
    if (n == 0)
        return result;
    result.offsets = QList<double>(n, 0.0);

    // Days in first-seen order, then ascending; a day's entries by time, then index.
    QList<Group> groups;
    MidnightCache midnights;
    double lastDay = std::numeric_limits<double>::quiet_NaN();
    qsizetype lastGroup = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = times[i];
        if (!std::isfinite(x))
            continue;
        const double dayStart = midnights.midnight(x);
        if (!std::isfinite(dayStart))
            continue;
        // The search runs only when the day differs from that of the previous time, so input in
        // any order works and sorted input searches once per day. lastDay starts as NaN, which
        // differs from every day.
        if (dayStart != lastDay) {
            lastGroup = -1;
            for (qsizetype g = 0; g < groups.size(); ++g) {
                if (groups[g].dayStart == dayStart) {
                    lastGroup = g;
                    break;
                }
            }
            if (lastGroup < 0) {
                Group group;
                group.dayStart = dayStart;
                groups.append(group);
                lastGroup = groups.size() - 1;
            }
            lastDay = dayStart;
        }
        groups[lastGroup].entries.append(Entry{int(i), x});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.dayStart < b.dayStart; });
    for (Group& group : groups) {
        std::sort(group.entries.begin(), group.entries.end(), [](const Entry& a, const Entry& b) {
            return a.time < b.time || (a.time == b.time && a.index < b.index);
        });
    }

    double total = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        Group& group = groups[g];
        // Records beyond the twelfth add no weight, which limits how far a crowded day can squeeze
        // the others.
        group.weight =
            s.dateBaseWeight + double(std::min<qsizetype>(12, group.entries.size())) * s.dateRecordWeight;
        total += group.weight;
        if (g + 1 < groups.size()) {
            // Rounding absorbs clock changes: 23 hours is 0.96 days and counts as 1. Three days
            // apart means two empty days and a gap weight of 0.22 + 0.12 * ln 3, about 0.35,
            // before the cap.
            const double days =
                std::max(1.0, scriptRound((groups[g + 1].dayStart - group.dayStart) / millisecondsPerDay));
            group.emptyDays = int(std::max(0.0, days - 1));
            group.gapWeight = group.emptyDays > 0
                                  ? std::min(s.maximumEmptyDateGapWeight,
                                             0.22 + 0.12 * std::log(double(group.emptyDays) + 1))
                                  : s.adjacentDateGapWeight;
            total += group.gapWeight;
        }
    }
    if (!(total > 0))
        total = 1;

    QList<double> base(n, std::numeric_limits<double>::quiet_NaN());
    double cursor = s.plotLeft;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const double slotWidth = s.plotWidth * group.weight / total;
        const double start = cursor;
        const double end = start + slotWidth;
        const double centre = (start + end) / 2;
        // A slot 100 wide gets margins of 8 and leaves 84; below 10 nothing is left and the points
        // share the centre.
        const double margin = std::min(12.0, std::max(5.0, 0.08 * slotWidth));
        const double usable = std::max(0.0, slotWidth - 2 * margin);
        const qsizetype count = group.entries.size();
        const double spread =
            count > 1
                ? std::min({s.maximumOverlapSpread, s.overlappingPointSpacing * double(count - 1), usable})
                : 0.0;
        for (qsizetype e = 0; e < count; ++e) {
            // Spacing follows rank, not time of day: three points with a spread of 20 lie at
            // centre - 10, centre and centre + 10.
            const double position =
                count > 1 ? centre - spread / 2 + spread * double(e) / double(count - 1) : centre;
            base[group.entries[e].index] = position;
        }
        result.days.append(Day{group.dayStart, int(count), start, end, centre});
        cursor = end;
        if (g + 1 < groups.size()) {
            const double gapWidth = s.plotWidth * group.gapWeight / total;
            if (group.emptyDays > 0)
                result.gaps.append(Gap{cursor + gapWidth / 2, group.emptyDays});
            cursor += gapWidth;
        }
    }

    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (const double position : base) {
        if (std::isfinite(position)) {
            smallest = std::min(smallest, position);
            largest = std::max(largest, position);
        }
    }
    bool fit = false;
    double left = 0;
    double scale = 1;
    if (std::isfinite(smallest) && std::isfinite(largest) && largest > smallest) {
        fit = true;
        left = s.plotLeft + s.edgeInset;
        const double right = s.plotLeft + s.plotWidth - s.edgeInset;
        scale = std::max(1.0, right - left) / (largest - smallest);
        // Day edges can lie outside the outermost points, so they are clamped: with points from
        // 150 to 350 fitted to 10..410 the scale is 2, and an edge at 140 would land at -10.
        const auto fitted = [&](double position) {
            return bounded(left + (position - smallest) * scale, left, right);
        };
        for (Day& day : result.days) {
            day.startX = fitted(day.startX);
            day.endX = fitted(day.endX);
            day.centreX = fitted(day.centreX);
        }
        for (Gap& gap : result.gaps)
            gap.centreX = fitted(gap.centreX);
    }
    const double range = std::max(1.0, s.maximumX - s.minimumX);
    for (qsizetype i = 0; i < n; ++i) {
        if (!std::isfinite(base[i]))
            continue;
        const double mapped = fit ? left + (base[i] - smallest) * scale : base[i];
        // Adding the offset to the linear position gives the packed one.
        result.offsets[i] = mapped - (s.plotLeft + (times[i] - s.minimumX) / range * s.plotWidth);
    }
    return result;
}

} // namespace vovezero::charts
