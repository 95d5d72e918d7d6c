#pragma once

// SampleLineTools ("SampleLineTools", a singleton of Kvrd.Charts 1.0): the
// per-sample work of the classifier page's Canvas charts, so that a paint walks
// pixel columns in script, never samples. Values come as script arrays
// (sequences of variants); a value counts only when it is a finite number,
// exactly as `typeof v === "number" && isFinite(v)` in script, and a flag is
// set when `Number(flag)` is neither 0 nor NaN.
//
// linePlan() answers, for a list of series drawn over a common sample axis:
//   count     the largest series length (gaps included);
//   minimum, maximum  over every finite value (Math.min/Math.max, -0 below +0);
//   runs      per series, the sample indices to draw in order, -1 ending a
//             line (a gap). A series of at most two samples per pixel column
//             keeps every finite sample. A longer one keeps, in each column of
//             a line, its first, lowest, highest and last samples in sample
//             order: the polyline through them covers the same pixels as the
//             one through every sample.
//   dots      the flagged indices at which the first series has a finite value.
// With `withPoints`, also, for a scene-graph line that draws without reading
// the samples again:
//   points    per series, its runs as packed points (an opaque
//             PackedSpectrumPoints that script passes on untouched) of
//             (sample index, value), a (NaN, NaN) point ending a line;
//   dotPoints the dots as packed points of (sample index, first series' value).
//
// Threads. GUI thread only (flags that are not numbers are converted by the
// engine that made the singleton).

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QJSEngine;

class SampleLineTools : public QObject
{
    Q_OBJECT

public:
    explicit SampleLineTools(QJSEngine* engine = nullptr, QObject* parent = nullptr);
    ~SampleLineTools() override;

    Q_INVOKABLE QVariantMap linePlan(const QVariantList& seriesValues, double plotWidth,
                                     const QVariantList& flags, bool withPoints = false) const;
    // The indices of the set flags, in order.
    Q_INVOKABLE QList<int> flaggedIndices(const QVariantList& flags) const;

    // The finite number a value holds, or NaN.
    static double finiteValue(const QVariant& value);
    // The indices to draw of one series (see linePlan) over `count` samples
    // spread across `plotWidth` pixels.
    static QList<int> lineIndices(const QList<double>& values, qsizetype count, double plotWidth);

private:
    bool flagSet(const QVariant& flag) const;

    QJSEngine* m_engine;
};
