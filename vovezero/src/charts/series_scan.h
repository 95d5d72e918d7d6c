#pragma once

// SeriesScan: the per-point work of the spectrum and signal screens over a
// packed series (PackedPoints), each function the same arithmetic, in the
// same order, as the script function it stands in for, so that its answer
// equals the script's bit for bit. Every element of a packed series is a
// point; only its coordinates may be NaN or infinite.
//
// Threads. Pure functions of their arguments; any thread.

#include <QList>
#include <QPointF>

#include <cmath>
#include <limits>

class SeriesScan
{
public:
    static constexpr double inf = std::numeric_limits<double>::infinity();

    // SpectrumPointCache.js computeSummary: the chart's bounds and flags.
    struct Summary
    {
        double minimumX = inf;
        double maximumX = -inf;
        double minimumY = inf;
        double maximumY = -inf;
        double positiveX = inf;
        bool negativeY = false;
        bool sorted = true;
        qsizetype maximumIndex = -1; // the maximum point, -1 for none
    };
    static Summary summary(const QList<QPointF>& points);

    // SpectrumPointCache.js computeMetadata, without the list of usable
    // indices: `usable` counts the points with finite x and y.
    struct Metadata
    {
        bool sorted = true;
        bool allXSorted = true;
        double minimum = std::numeric_limits<double>::quiet_NaN();
        double maximum = std::numeric_limits<double>::quiet_NaN();
        qsizetype maximumIndex = -1;
        qsizetype usable = 0;
    };
    static Metadata metadata(const QList<QPointF>& points);

    // SpectrumChart.pointSeriesSortedByX by scan: the finite x values, in
    // order, never decrease.
    static bool finiteXSorted(const QList<QPointF>& points);

    // The indices of the points with finite x and y, in order.
    static QList<qsizetype> usableIndices(const QList<QPointF>& points);

    // SpectrumPointCache.js nearestSorted and nearestScan over the usable
    // points; a null `usable` means every point is usable.
    static qsizetype nearestSorted(const QList<QPointF>& points, const QList<qsizetype>* usable, double x);
    static qsizetype nearestScan(const QList<QPointF>& points, const QList<qsizetype>* usable, double x);

    // SpectrumPointCache.js computePeaks: local maxima of |y|.
    struct Peak
    {
        double frequency = 0;
        double amplitude = 0;
        qsizetype index = 0;
        bool significant = false;
    };
    static QList<Peak> peaks(const QList<QPointF>& points);

    // AnalysisController.nearestPeakInPoints over a peak list: the nearest
    // within the window (an amplitude tie-break within 1e-6), or index -1.
    struct PeakChoice
    {
        qsizetype index = -1; // into the peak list
        double distance = 0;
    };
    static PeakChoice nearestPeak(const QList<Peak>& peaks, double target, double window,
                                  bool significantOnly);

    // SpectrumChart.convertedPoints with a conversion that is not the
    // identity: into decibels (20 log10(y / reference), at least `floor`;
    // `floor` for y <= 0) or out of them (reference 10^(y / 20)); a reference
    // that is not finite and positive is NaN. Points whose x or converted y
    // is not finite are left out.
    static QList<QPointF> converted(const QList<QPointF>& points, bool toDecibel, double reference,
                                    double floor);

    // AnalysisController.filterByBand over a valid band: the points whose x is
    // finite and within [minimum, maximum].
    static QList<QPointF> withinBand(const QList<QPointF>& points, double minimum, double maximum);

    // SpectrumChart.searchIndex: the first index whose x is not below
    // (strict false) or above (strict true) the value.
    static qsizetype searchIndex(const QList<QPointF>& points, double value, bool strict);

    // SpectrumChart.visiblePointIndices of a series sorted by x (budget at
    // least 2) and trajectoryPointIndices (budget at least 6).
    static QList<qsizetype> visibleIndices(const QList<QPointF>& points, double fromX, double toX,
                                           qsizetype budget);
    static QList<qsizetype> trajectoryIndices(const QList<QPointF>& points, qsizetype budget);

    // SpectrumMultiAxis.seriesBounds over the points of `indices`: the Y range
    // of the usable points inside [minX, maxX] with the values where the line
    // crosses the edges, interpolated in pixels of the plot (left, width) of
    // the same window, padded by paddingRatio of its span.
    struct LaneBounds
    {
        double minimum = 0;
        double maximum = 1;
    };
    static LaneBounds laneBounds(const QList<QPointF>& points, const QList<int>& indices, double minX,
                                 double maxX, bool logarithmic, double left, double width,
                                 double paddingRatio);

    // SpectrumCascade.sourceStatistics over the points with finite x and y.
    struct CascadeStatistics
    {
        double minX = inf;
        double minPositiveX = inf;
        double maxX = -inf;
        double minY = 0;
        double maxY = 0;
        double resolution = inf;
        qsizetype count = 0;
    };
    static CascadeStatistics cascadeStatistics(const QList<QPointF>& points);

    // SpectrumCascade.rangePoints: the points of [low, high] with one beyond
    // each edge, in buckets of ceil(n / max(64, ceil(graphWidth))) points each
    // giving its first, lowest, highest and last usable point in order.
    static QList<QPointF> cascadeRange(const QList<QPointF>& points, double low, double high,
                                       bool logarithmic, double graphWidth);

    // The runs of a cascade plane's line between unusable points, in
    // normalised plane coordinates ((0, 0) the top left at (low, top)).
    static QList<QList<QPointF>> planeRuns(const QList<QPointF>& points, double low, double high,
                                           double bottom, double top, bool logarithmic);

    // The pointer test of SpectrumCascade's navigation over one plane's drawn
    // points: the smallest squared pixel distance from (x, y) to a segment
    // that starts at or before frequency f1, from the segment that ends at the
    // first point at or beyond f0; the plane maps x to left + (coordinate(x) -
    // lo) * xScale and y to base - (y - aMin) * yScale. NaN-free segments only
    // count; infinity for none.
    struct PlaneMap
    {
        double left;
        double base;
        double lo;
        double xScale;
        double aMin;
        double yScale;
        bool logarithmic;
    };
    static double cascadeHitDistance(const QList<QPointF>& points, double f0, double f1, double x, double y,
                                     const PlaneMap& map);

    // MarkerCalculationService.rmsForPoints and bandValueForPoints over the
    // index range [first, end): the points with x in [lo, hi] (and finite y;
    // for a band value, finite x and y), summed in index order.
    static double bandRms(const QList<QPointF>& points, qsizetype first, qsizetype end, double lo, double hi);
    enum class BandValue
    {
        Rms,
        Peak,
        PowerDensity
    };
    static double bandValue(const QList<QPointF>& points, qsizetype first, qsizetype end, double lo,
                            double hi, BandValue kind);

    // LiveSpectrumView.highestPeak: the first point of greatest finite y with
    // x in [low, high], scanning forward until an x above high; -1 for none.
    static qsizetype highestInSpan(const QList<QPointF>& points, double low, double high);

    // JavaScript's Math.max and Math.min of two numbers: NaN wins, and +0 is
    // above -0.
    static double jsMax(double a, double b)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::numeric_limits<double>::quiet_NaN();
        if (a == 0 && b == 0)
            return std::signbit(a) ? b : a;
        return a > b ? a : b;
    }
    static double jsMin(double a, double b)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::numeric_limits<double>::quiet_NaN();
        if (a == 0 && b == 0)
            return std::signbit(a) ? a : b;
        return a < b ? a : b;
    }
};
