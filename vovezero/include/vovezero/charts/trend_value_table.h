#pragma once

// TrendValueTable: the master-value trends of one TrendController.rebuild,
// accumulated in C++. Each taking-part record gives its time and the
// digest of its scalar values (metric key, number, name, unit); the table
// holds one metric per key in first-seen order, named by its first value,
// with the records' positions and numbers ascending by time: a metric whose
// records came newest first is reversed, any other is sorted by time, then
// position. Script reads a metric's positions and numbers only when it
// makes that metric's points.
//
// Threads. Built on any thread; read by script on the engine's thread.

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

namespace vovezero::charts {

class TrendValueTable : public QObject
{
    Q_OBJECT

public:
    // One scalar value of a record: its metric's key (an id of the caller's
    // key list), number, and the name and unit texts of the value.
    struct Value
    {
        int keyId = 0;
        double y = 0;
        QString name;
        QString unit;
    };

    struct Metric
    {
        int keyId = 0;
        QString name;
        QString unit;
        QList<int> rows;
        QList<double> values;
        QList<double> times;
    };

    explicit TrendValueTable(QObject* parent = nullptr);
    ~TrendValueTable() override;

    // Accumulates records in order: record r has time times[r] and values
    // values[r]; `keys` names every key id (the fallback name of a metric).
    void accumulate(const QList<double>& times, const QList<const QList<Value>*>& values,
                    const QList<QString>& keys);

    const QList<Metric>& metrics() const { return m_metrics; }
    const QList<QString>& keys() const { return m_keys; }

    // A metric's record positions, numbers and times as script arrays.
    Q_INVOKABLE QJSValue rows(int metric) const;
    Q_INVOKABLE QJSValue values(int metric) const;
    Q_INVOKABLE QJSValue times(int metric) const;

private:
    // One member list of a metric as a script array; undefined for no such metric.
    template <typename T>
    QJSValue scriptList(int metric, QList<T> Metric::*member) const;

    QList<Metric> m_metrics;
    QList<QString> m_keys;
};

} // namespace vovezero::charts
