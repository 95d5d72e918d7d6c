#pragma once

// The filter of the catalogue table: substrings of the two texts
// (case-insensitive, empty = any) and an inclusive range per numeric column.

#include "catalog/catalog_entries.h"
#include "catalog/catalog_row.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <limits>

namespace vovezero::catalog {

class CatalogFilter
{
public:
    // One range of a numeric column; an open range is [0, largest double].
    struct NumericRange
    {
        QString key;
        double from = 0;
        double to = std::numeric_limits<double>::max();
    };

    // Reads the filter map of the catalogue's applyFilters(): "vendor" and
    // "name" texts, and per numeric column key a map with "from" and "to".
    // Answers an empty text, or the message of the first invalid or reversed
    // range in column order.
    QString read(const QVariantMap& filters);

    bool accepts(const CatalogRow& row) const;

private:
    QString readRange(const QVariantMap& bounds, int column, NumericRange& range) const;

    std::array<QString, textColumnCount> texts_;
    std::array<NumericRange, numericColumnCount> ranges_;
};

} // namespace vovezero::catalog
