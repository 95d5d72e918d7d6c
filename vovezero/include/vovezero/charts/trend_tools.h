#pragma once

// TrendTools ("TrendTools", a singleton of Kvrd.Charts 1.0): the per-point
// work of the trend chart, called from the chart's script functions of the
// same names with the same answers.
//
// Threads. GUI thread only; results are built in the calling engine.

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>

class TrendTools : public QObject
{
    Q_OBJECT

public:
    explicit TrendTools(QJSEngine* engine, QObject* parent = nullptr);
    ~TrendTools() override;

    // TrendChart.updatePointOffsets over `points` (a script array or a
    // sequence of point objects; their `x` is read as a number) with the
    // chart's geometry and weights in `settings` (plotLeft, plotWidth,
    // minimumX, maximumX, dateBaseWeight, dateRecordWeight,
    // adjacentDateGapWeight, maximumEmptyDateGapWeight,
    // overlappingPointSpacing, maximumOverlapSpread, edgeInset): a script
    // object {offsets, days, gaps} of script arrays, days as {dayStart,
    // count, startX, endX, centreX} and gaps as {centreX, emptyDays}.
    Q_INVOKABLE QJSValue dayLayout(const QJSValue& points, const QJSValue& settings) const;

    // The `x` of every point as a number (NaN where there is none).
    static QList<double> times(const QJSValue& points);

private:
    QPointer<QJSEngine> m_engine;
};
