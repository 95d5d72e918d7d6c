/*
 * Turns a map of filter values into texts and ranges, then tests rows against them. read() parses
 * the numeric ranges before the texts and stops at the first error, and accepts() requires a row
 * to pass every column. Number arrays start at index 0 for the first numeric column, so they are
 * offset from column indexes by textColumnCount.
 */
#include "catalog/catalog_filter.h"

#include <cmath>

namespace vovezero::catalog {

namespace {

// A bound that sets no limit: absent, null, empty or blank.
bool isOpenBound(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
}

// Looser than the entry rules: 0 is allowed in each column, since a bound may lie below every
// valid value.
bool isValidBound(int column, double number)
{
    if (number < 0)
        return false;
    if (column == 5)
        return std::floor(number) == number;
    if (column == 6)
        return number <= 90;
    return true;
}

// Replaces bound by the value's number unless the value is open; false for an
// invalid number.
bool readBound(const QVariant& value, int column, double& bound)
{
    // The bound keeps the default that read() has just set.
    if (isOpenBound(value))
        return true;
    double number = 0;
    if (!readDecimal(value, number) || !isValidBound(column, number))
        return false;
    bound = number;
    return true;
}

} // namespace

QString CatalogFilter::read(const QVariantMap& filters)
{
    const QStringList& keys = columnKeys();
    for (int column = textColumnCount; column < columnCount; ++column) {
        NumericRange& range = ranges_[column - textColumnCount];
        // Resetting the range drops bounds from an earlier read(), which open values would
        // otherwise leave in force.
        range = NumericRange{keys[column]};
        const QString error = readRange(filters.value(keys[column]).toMap(), column, range);
        // On this exit the ranges up to this column are already replaced, while texts_ still holds
        // its former values.
        if (!error.isEmpty())
            return error;
    }
    for (int column = 0; column < textColumnCount; ++column)
        texts_[column] = filters.value(keys[column]).toString().trimmed();
    return QString();
}

QString CatalogFilter::readRange(const QVariantMap& bounds, int column, NumericRange& range) const
{
    if (!readBound(bounds.value(QStringLiteral("from")), column, range.from) ||
        !readBound(bounds.value(QStringLiteral("to")), column, range.to))
        return QStringLiteral("Недопустимая граница фильтра «%1».").arg(headerText(column));
    // Equal bounds are valid: from 10 to 10 selects exactly 10. With only "from" given, "to" is
    // the largest double.
    if (range.from > range.to)
        return QStringLiteral("В фильтре «%1» значение «от» больше значения «до».").arg(headerText(column));
    return QString();
}

bool CatalogFilter::accepts(const CatalogRow& row) const
{
    for (int column = 0; column < textColumnCount; ++column) {
        // Every string contains the empty string, so an empty filter text lets all rows through.
        if (!row.texts[column].contains(texts_[column], Qt::CaseInsensitive))
            return false;
    }
    for (int i = 0; i < numericColumnCount; ++i) {
        if (row.numbers[i] < ranges_[i].from || row.numbers[i] > ranges_[i].to)
            return false;
    }
    return true;
}

} // namespace vovezero::catalog
