#pragma once

// TrendTools ("TrendTools", a singleton of Kvrd.Charts 1.0): the per-point
// work of the trend chart, called from the chart's script functions of the
// same names with the same answers.
//
// Threads. GUI thread only; results are built in the calling engine.

#include "vovezero/charts/trend_value_table.h"
#include "vovezero/results/scalar_value_collector.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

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

    // The `x` of every point as a number (NaN where there is none); the
    // packed times of a list marked by markPoints.
    static QList<double> times(const QJSValue& points);

    // Marks `points`, the points that TrendController made of metric
    // `metric` of `table` (a TrendValueTable), so that dayLayout reads their
    // times packed.
    Q_INVOKABLE void markPoints(const QJSValue& points, const QJSValue& table, int metric);

    // TrendController.rebuild's accumulation over the first `count` records
    // (all of them when negative) that take part: `times` (numbers),
    // `valueLists` (each record's scalar values, as the result adapter
    // extracts them, or packed by ScalarValueTools) and `recordKeys` (texts;
    // a record's digest of its values is kept under its key while the same
    // list or pack comes again). A value counts where its `value` is a
    // finite number or a complete decimal text (TrendController.numeric).
    // Answers {metrics, table}: metrics as {key, name, unit, pointCount},
    // first seen first, and the TrendValueTable that holds their points.
    Q_INVOKABLE QJSValue accumulate(const QJSValue& times, const QJSValue& valueLists,
                                    const QJSValue& recordKeys, int count = -1);

    // The rows of `model` that take part in a rebuild under `selectedTag`,
    // read in C++ (a TrendRecordRows: count, positions(), fields()), with
    // `timestamp` the controller's time of a recordTime; null when the model
    // is no list model, and the controller reads its rows itself.
    Q_INVOKABLE QJSValue recordRows(const QJSValue& model, const QString& selectedTag,
                                    const QJSValue& timestamp);
    // accumulate over those rows: their times and keys, and `valueLists` in
    // their order.
    Q_INVOKABLE QJSValue accumulateRows(const QJSValue& rows, const QJSValue& valueLists);

    // TrendController.numeric: a finite number from a number or a complete
    // decimal text (its first comma read as the point), else NaN.
    static double numeric(const QJSValue& value);

private:
    struct Digest
    {
        QJSValue list;
        std::shared_ptr<const QList<vovezero::charts::TrendValueTable::Value>> values;
        // The last accumulation that had the record.
        quint64 round = 0;
    };

    QJSValue accumulateRecords(const QList<double>& xs, const QList<QString>& keys,
                               const QJSValue& valueLists);
    std::shared_ptr<const QList<vovezero::charts::TrendValueTable::Value>> digest(const QJSValue& list);
    std::shared_ptr<const QList<vovezero::charts::TrendValueTable::Value>>
    digest(const QList<vovezero::ScalarValueCollector::Entry>& entries);
    int keyId(const QString& key);

    // Marks a list as the one of packed numbers of `id`.
    void mark(const QJSValue& list, double id) const;

    QPointer<QJSEngine> m_engine;
    mutable QJSValue m_define;
    QJSValue m_flatten;
    QHash<QString, Digest> m_digests;
    quint64 m_digestRound = 0;
    QHash<QString, int> m_keyIds;
    QList<QString> m_keyNames;
};
