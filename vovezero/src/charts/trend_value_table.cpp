/*
 * Regroups chart values that arrive row by row into one series per metric, and hands those series
 * to script as arrays. accumulate() rebuilds the whole table; times(), rows() and values() then
 * read one metric through scriptList(). A metric's three lists are parallel: entry i of each
 * belongs to the same value, so a reorder has to move all three together.
 */
#include "vovezero/charts/trend_value_table.h"

#include "vovezero/results/script_json.h"

#include <QJSEngine>

#include <algorithm>
#include <numeric>

namespace vovezero::charts {

TrendValueTable::TrendValueTable(QObject* parent) : QObject(parent) {}

TrendValueTable::~TrendValueTable() = default;

// Metrics are numbered in order of first appearance. A keyId indexes both metricOf and keys
// directly, so it must lie below keys.size(), and the list pointers must not be null.
void TrendValueTable::accumulate(const QList<double>& times, const QList<const QList<Value>*>& values,
                                 const QList<QString>& keys)
{
    m_metrics.clear();
    m_keys.clear();
    QList<int> metricOf(keys.size(), -1);
    QList<bool> newestFirst;
    for (qsizetype r = 0; r < values.size() && r < times.size(); ++r) {
        const double x = times[r];
        for (const Value& value : *values[r]) {
            int& index = metricOf[value.keyId];
            if (index < 0) {
                index = int(m_metrics.size());
                const QString& key = keys[value.keyId];
                m_metrics.append(
                    Metric{value.keyId, value.name.isEmpty() ? key : value.name, value.unit, {}, {}, {}});
                m_keys.append(key);
                newestFirst.append(true);
            }
            Metric& metric = m_metrics[index];
            // Only a rise in time clears the flag: 30, 20, 10 keeps it, 10, 20 clears it.
            if (!metric.times.isEmpty() && metric.times.last() < x)
                newestFirst[index] = false;
            metric.rows.append(int(r));
            metric.values.append(value.y);
            metric.times.append(x);
        }
    }
    for (qsizetype m = 0; m < m_metrics.size(); ++m) {
        Metric& metric = m_metrics[m];
        // Times that never rose need only a reversal, which is cheaper than sorting: 30, 20, 10
        // becomes 10, 20, 30.
        if (newestFirst[m]) {
            std::reverse(metric.rows.begin(), metric.rows.end());
            std::reverse(metric.values.begin(), metric.values.end());
            std::reverse(metric.times.begin(), metric.times.end());
            continue;
        }
        // Sorts indexes instead of the data, so one order serves all three lists. Times 10, 30, 20
        // give the order 0, 2, 1.
        QList<int> order(metric.rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double xa = metric.times[a];
            const double xb = metric.times[b];
            return xa < xb || (xa == xb && metric.rows[a] < metric.rows[b]);
        });
        Metric sorted{metric.keyId, metric.name, metric.unit, {}, {}, {}};
        sorted.rows.reserve(order.size());
        sorted.values.reserve(order.size());
        sorted.times.reserve(order.size());
        for (const int i : order) {
            sorted.rows.append(metric.rows[i]);
            sorted.values.append(metric.values[i]);
            sorted.times.append(metric.times[i]);
        }
        metric = std::move(sorted);
    }
}

template <typename T>
QJSValue TrendValueTable::scriptList(int metric, QList<T> Metric::*member) const
{
    // An object that no script engine knows has no engine here; that case and a bad index both
    // give undefined.
    QJSEngine* engine = qjsEngine(this);
    if (!engine || metric < 0 || metric >= m_metrics.size())
        return QJSValue();
    // Its storage made at once (ScriptJson::newList); positions are written
    // as integers, which script then reads as indexes without a conversion.
    const QList<T>& list = m_metrics[metric].*member;
    QJSValue out = ScriptJson::newList(engine, list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        out.setProperty(quint32(i), list[i]);
    return out;
}

QJSValue TrendValueTable::times(int metric) const
{
    return scriptList(metric, &Metric::times);
}

QJSValue TrendValueTable::rows(int metric) const
{
    return scriptList(metric, &Metric::rows);
}

QJSValue TrendValueTable::values(int metric) const
{
    return scriptList(metric, &Metric::values);
}

} // namespace vovezero::charts
