#pragma once

// TrendLayout: the calendar-day layout of a master-value trend. Points are
// grouped by local calendar day; every day gets a slot that grows with its
// records (up to twelve), runs of empty days between them a gap that grows
// with the logarithm of their count, records of one day are spread around
// the slot's centre, and the whole layout is then stretched so that the
// earliest and latest points lie `edgeInset` inside the plot. The result is
// one offset per point from its linear time position, the day slots and the
// gaps of empty days.
//
// The arithmetic follows the chart's script layout step by step, so that
// both give the same numbers on the same points. Points whose time is not a
// finite number (or lies outside the range of a date) keep offset 0 and are
// left out of the days.

#include <QList>

namespace vovezero::charts {

class TrendLayout
{
public:
    static constexpr double millisecondsPerDay = 86400000.0;

    struct Settings
    {
        double plotLeft = 0;
        double plotWidth = 1;
        double minimumX = 0;
        double maximumX = 1;
        double dateBaseWeight = 1;
        double dateRecordWeight = 0.8;
        double adjacentDateGapWeight = 0.12;
        double maximumEmptyDateGapWeight = 0.8;
        double overlappingPointSpacing = 14;
        double maximumOverlapSpread = 112;
        double edgeInset = 5.5;
    };

    struct Day
    {
        double dayStart = 0;
        int count = 0;
        double startX = 0;
        double endX = 0;
        double centreX = 0;
    };

    struct Gap
    {
        double centreX = 0;
        int emptyDays = 0;
    };

    struct Result
    {
        QList<double> offsets;
        QList<Day> days;
        QList<Gap> gaps;
    };

    static Result compute(const QList<double>& times, const Settings& settings);

    // Local midnight of the local calendar date of a time in milliseconds
    // since the epoch; NaN for a time that is no date.
    static double localMidnight(double milliseconds);

    // Midnights of many times, each day's bounds computed once while the
    // times stay inside it.
    class MidnightCache
    {
    public:
        double midnight(double milliseconds);

    private:
        double m_start = 0;
        double m_end = -1;
    };
};

} // namespace vovezero::charts
