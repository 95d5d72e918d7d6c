#pragma once

// SeriesTools ("SeriesTools", a singleton of Kvrd.Charts 1.0): the per-point
// work that the spectrum chart, the analysis controller and their displays do
// on a packed series (PackedPoints), called from the same script functions
// that walk script arrays themselves, with the same answers. Script arrays
// never come here: a caller asks isPacked() first, and every other invokable
// answers an empty result for a value that is not packed.
//
// Results in script: a point is a `point` value (x, y), a list of points a
// packed series again, a list of indices a sequence of numbers; maps are
// plain script objects.
//
// Threads. GUI thread only (it holds a small memo of usable-point indices).

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVariantMap>

class SeriesTools : public QObject
{
    Q_OBJECT

public:
    explicit SeriesTools(QObject* parent = nullptr);
    ~SeriesTools() override;

    // True for a packed series (however it reaches script).
    Q_INVOKABLE bool isPacked(const QJSValue& value) const;

    // SpectrumPointCache.js computeSummary: {length, minimumX, maximumX,
    // minimumY, maximumY, positiveX, negativeY, sorted, maximumPoint}.
    Q_INVOKABLE QVariantMap summary(const QJSValue& points) const;
    // SpectrumPointCache.js computeMetadata without its index list: {length,
    // sorted, allXSorted, minimum, maximum, maximumPoint, usable}.
    Q_INVOKABLE QVariantMap metadata(const QJSValue& points) const;
    // SpectrumChart.pointSeriesSortedByX by scan: finite x never decreasing.
    Q_INVOKABLE bool finiteXSorted(const QJSValue& points) const;
    // SpectrumPointCache.js nearest answer (by sorted search or by scan) over
    // the points with finite x and y; -1 for none.
    Q_INVOKABLE int nearestIndex(const QJSValue& points, double frequency, bool sorted);
    // SpectrumChart.nearestPointInSeries of every series of `lists` at one x,
    // through the analysis controller's nearest answer: per series the
    // nearest point with finite x and y, or null; a series whose element of
    // `rangeChecked` is true answers null for an x beyond its first or last
    // point. Null (not a list) when an element of `lists` is not packed.
    Q_INVOKABLE QVariant nearestPoints(const QJSValue& lists, const QJSValue& rangeChecked, double x);
    // SpectrumPointCache.js computePeaks, held opaque for nearestPeak.
    Q_INVOKABLE QVariant peaks(const QJSValue& points) const;
    // AnalysisController.nearestPeakInPoints over peaks(): {frequency,
    // amplitude, distance, index} or null.
    Q_INVOKABLE QVariant nearestPeak(const QVariant& peaks, double target, double window,
                                     bool significantOnly) const;

    // SpectrumChart.convertedPoints of a conversion that is not the identity.
    Q_INVOKABLE QVariant convertedPoints(const QJSValue& points, bool toDecibel, double reference,
                                         double floor) const;
    // AnalysisController.filterByBand over a valid band.
    Q_INVOKABLE QVariant withinBand(const QJSValue& points, double minimum, double maximum) const;
    // SpectrumChart.searchIndex.
    Q_INVOKABLE int searchIndex(const QJSValue& points, double value, bool strict) const;
    // SpectrumChart.visiblePointIndices of a sorted series and
    // trajectoryPointIndices, with the budget already made whole.
    Q_INVOKABLE QList<int> visiblePointIndices(const QJSValue& points, double fromX, double toX,
                                               int budget) const;
    Q_INVOKABLE QList<int> trajectoryPointIndices(const QJSValue& points, int budget) const;

    // SpectrumMultiAxis.seriesBounds over the chosen indices of a series on
    // the chart's window and plot: {minimum, maximum}.
    Q_INVOKABLE QVariantMap laneBounds(const QJSValue& points, const QList<int>& indices, double minimumX,
                                       double maximumX, bool logarithmic, double plotLeft, double plotWidth,
                                       double paddingRatio) const;

    // SpectrumCascade.sourceStatistics: {minX, minPositiveX, maxX, minY, maxY,
    // resolution, count}.
    Q_INVOKABLE QVariantMap cascadeStatistics(const QJSValue& points) const;
    // SpectrumCascade.rangePoints, packed.
    Q_INVOKABLE QVariant cascadeRangePoints(const QJSValue& points, double low, double high, bool logarithmic,
                                            double graphWidth) const;
    // The lines of a cascade plane for SignalPolyline items: a list of
    // PreparedSpectrumPath, one per run between unusable points, in the
    // plane's normalised coordinates. Takes a packed series or a script array.
    Q_INVOKABLE QVariantList cascadePlaneRuns(const QJSValue& points, double low, double high, double bottom,
                                              double top, bool logarithmic) const;

    // SpectrumCascade's pointer test over one plane's packed drawn points: the
    // smallest squared distance to its segments near the pointer.
    Q_INVOKABLE double cascadeHitDistance(const QJSValue& points, double f0, double f1, double x, double y,
                                          double left, double base, double lo, double xScale, double aMin,
                                          double yScale, bool logarithmic) const;

    // MarkerCalculationService.rmsForPoints and bandValueForPoints over the
    // candidate index range [first, end) of a packed series; kind "peak",
    // "power density" or any other text for the RMS.
    Q_INVOKABLE double bandRms(const QJSValue& points, int first, int end, double lo, double hi) const;
    Q_INVOKABLE double bandValue(const QJSValue& points, int first, int end, double lo, double hi,
                                 const QString& kind) const;

    // LiveSpectrumView.highestPeak over a frame's samples: {x, y} or null.
    Q_INVOKABLE QVariant highestPeak(const QJSValue& points, double low, double high) const;

private:
    // The usable indices of a list, kept for the last lists asked about;
    // `all` when every point is usable (and no index is listed); `sorted`
    // when the x of the usable points never decreases.
    struct Usable
    {
        QList<QPointF> points;
        QList<qsizetype> indices;
        bool all = false;
        bool sorted = true;
    };
    static constexpr int usableMemo = 16;
    const Usable& usableEntry(const QList<QPointF>& points);
    // Null when every point is usable.
    const QList<qsizetype>* usableOf(const QList<QPointF>& points);

    QList<Usable> m_usable;
};
