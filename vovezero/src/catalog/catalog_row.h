#pragma once

// The fields of one merged catalogue entry as sorting and filtering use them,
// read once per merge: the two texts (empty when absent or not a string) and
// the five numbers (0 when absent).

#include "catalog/catalog_entries.h"

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace vovezero::catalog {

struct CatalogRow
{
    std::array<QString, textColumnCount> texts;
    std::array<double, numericColumnCount> numbers{};

    static CatalogRow from(const QJsonObject& entry)
    {
        CatalogRow row;
        const QStringList& keys = columnKeys();
        for (int column = 0; column < textColumnCount; ++column)
            row.texts[column] = entry.value(keys[column]).toString();
        for (int column = textColumnCount; column < columnCount; ++column)
            row.numbers[column - textColumnCount] = entry.value(keys[column]).toDouble();
        return row;
    }

    double number(int column) const { return numbers[column - textColumnCount]; }

    // -1, 0 or +1 by the column's field: texts case-insensitively (simple case
    // folding, code-unit order, not locale-aware), numbers by value.
    int compare(const CatalogRow& other, int column) const
    {
        if (column < textColumnCount) {
            const int c = QString::compare(texts[column], other.texts[column], Qt::CaseInsensitive);
            return (c > 0) - (c < 0);
        }
        const double a = number(column);
        const double b = other.number(column);
        return (a > b) - (a < b);
    }
};

// The rank of every row's text in a text column: equal for texts that compare
// equal, ordered as compare() orders them. Sorting by ranks is sorting by the
// texts, with the costly comparisons made once.
inline std::vector<double> textRanks(const std::vector<CatalogRow>& rows, int column)
{
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rows[a].compare(rows[b], column) < 0; });
    std::vector<double> ranks(rows.size());
    double rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && rows[order[i - 1]].compare(rows[order[i]], column) != 0)
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

} // namespace vovezero::catalog
