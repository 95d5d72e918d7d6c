#pragma once

// The fields of one merged catalogue entry as sorting and filtering use them,
// read once per merge: the two texts (empty when absent or not a string) and
// the five numbers (0 when absent).

#include "catalog_entries.h"

#include <QJsonObject>
#include <QString>

#include <array>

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

} // namespace vovezero::catalog
