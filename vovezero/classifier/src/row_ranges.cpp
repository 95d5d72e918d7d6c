/*
 * Reads, checks, merges and counts row ranges held as maps with an inclusive start and end.
 * trainingRanges takes them from the options without checking them; normalizeRanges refuses bad
 * ones and returns sorted, separate ranges. selectedRows and includesRow check nothing themselves,
 * so they expect ranges that have passed normalizeRanges.
 */
#include "vovezero/classifier/row_ranges.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vovezero::classifier {

namespace {

const QString startKey = QStringLiteral("start");
const QString endKey = QStringLiteral("end");

// A finite integral number; false for anything else.
bool integral(const QVariant& value, qint64& out)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    // 9.0e15 lies below 2^53, where a double still holds each whole number exactly.
    if (!ok || !std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9.0e15)
        return false;
    out = qint64(v);
    return true;
}

qint64 jsonInteger(const QJsonValue& value)
{
    // The default 0.5 is not whole, so a missing or non-number value ends as -1, which
    // normalizeRanges refuses.
    const double v = value.toDouble(0.5);
    return value.isDouble() && std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= 9.0e15 ? qint64(v)
                                                                                                : -1;
}

// Row numbers as int where they fit (always, for files below the size limit).
QVariant rowNumber(qint64 row)
{
    // 3000000000 does not survive the cast to int and stays 64-bit.
    return row == qint64(int(row)) ? QVariant(int(row)) : QVariant(row);
}

QVariantMap range(qint64 start, qint64 end)
{
    return {{startKey, rowNumber(start)}, {endKey, rowNumber(end)}};
}

} // namespace

qint64 selectedRows(const QVariantList& ranges)
{
    qint64 total = 0;
    for (const QVariant& r : ranges) {
        const QVariantMap m = r.toMap();
        // Both ends count: 2 to 4 gives 3 rows. Overlapping ranges would count shared rows twice.
        total += m.value(endKey).toLongLong() - m.value(startKey).toLongLong() + 1;
    }
    return total;
}

bool includesRow(const QVariantList& ranges, qint64 row)
{
    return std::any_of(ranges.begin(), ranges.end(), [row](const QVariant& r) {
        const QVariantMap m = r.toMap();
        return m.value(startKey).toLongLong() <= row && row <= m.value(endKey).toLongLong();
    });
}

QVariantList normalizeRanges(const QVariantList& ranges, qint64 rowCount, QString& error)
{
    error.clear();
    std::vector<std::pair<qint64, qint64>> spans;
    spans.reserve(size_t(ranges.size()));
    for (const QVariant& r : ranges) {
        const QVariantMap m = r.toMap();
        qint64 start = 0;
        qint64 end = 0;
        // Rows count from 0, so the last valid end is rowCount - 1. One bad range discards the
        // whole list, while an empty list is no error; callers tell the two apart by the error
        // text.
        if (!integral(m.value(startKey), start) || !integral(m.value(endKey), end) || start < 0 ||
            start > end || end >= rowCount) {
            error = QStringLiteral("Диапазон выходит за пределы CSV или содержит некорректные номера строк.");
            return {};
        }
        spans.emplace_back(start, end);
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QVariantList out;
    bool open = false;
    qint64 openStart = 0;
    qint64 openEnd = 0;
    for (const auto& [start, end] : spans) {
        // Touching ranges merge too: 0-4 and 5-9 become 0-9, but 0-4 and 6-9 stay apart. The
        // maximum keeps 0-9 whole when 2-3 follows.
        if (open && start <= openEnd + 1) {
            openEnd = std::max(openEnd, end);
            continue;
        }
        if (open)
            out.append(range(openStart, openEnd));
        openStart = start;
        openEnd = end;
        open = true;
    }
    if (open)
        out.append(range(openStart, openEnd));
    return out;
}

QVariantList trainingRanges(const QJsonObject& options)
{
    const QJsonValue list = options.value(QStringLiteral("classifier_training_ranges"));
    // An empty list is returned as it is; the pair of single keys counts just when there is no
    // list.
    if (list.isArray())
        return list.toArray().toVariantList();
    return {range(jsonInteger(options.value(QStringLiteral("classifier_training_range_start"))),
                  jsonInteger(options.value(QStringLiteral("classifier_training_range_end"))))};
}

} // namespace vovezero::classifier
