#include "kvrd/data/objectsDatabase/objects_db_model.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>

namespace kvrd::data::objectsDatabase {

using kvrd::customTypes::filterItem;

namespace {

// The catalogue keys of columns 1 to 6.
const std::array<QString, objects_db_model::columns> keys = {
    QStringLiteral("vendor"),    QStringLiteral("name"),    QStringLiteral("outerD"),
    QStringLiteral("internalD"), QStringLiteral("rollerD"), QStringLiteral("rollcount"),
    QStringLiteral("angle")};

const std::array<const char*, objects_db_model::columns> headers = {
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Vendor"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Name"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Outer D"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Internal D"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Roller D"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Rollers count"),
    QT_TRANSLATE_NOOP("kvrd::data::objectsDatabase::objects_db_model", "Angle")};

constexpr double minimumStart = 1000.0;
constexpr double maximumStart = 0.0;

} // namespace

objects_db_model::objects_db_model(QJsonDocument* document, QObject* parent)
    : QAbstractTableModel(parent), m_catalogue(document ? document->array() : QJsonArray())
{
}

int objects_db_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown().size());
}

int objects_db_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant objects_db_model::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.model() != this || index.row() < 0 ||
        index.column() < 0 || index.row() >= shown().size() || index.column() >= columns)
        return QVariant();
    const QJsonObject entry = shown().at(index.row()).toObject();
    const QJsonValue value = entry.value(keys[index.column()]);
    if (index.column() == 0)
        return value.isString() ? value.toString() : tr("not defined");
    return QVariant(value);
}

QVariant objects_db_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
        return tr(headers[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool objects_db_model::passes(const QJsonObject& entry, const QList<filterItem>& filter)
{
    for (const filterItem& condition : filter) {
        const QVariant value = entry.value(condition.key).toVariant();
        if (condition.checkText && !value.toString().contains(condition.text))
            return false;
        if (condition.checkRange) {
            const double number = value.toDouble();
            if (!(condition.minimum <= number && number <= condition.maximum))
                return false;
        }
    }
    return true;
}

void objects_db_model::setFilter(const QList<filterItem>& filter)
{
    beginResetModel();
    m_filteredRows = QJsonArray();
    for (const QJsonValue& entry : std::as_const(m_catalogue)) {
        if (passes(entry.toObject(), filter))
            m_filteredRows.append(entry);
    }
    m_filtered = true;
    endResetModel();
}

void objects_db_model::resetFilter()
{
    beginResetModel();
    m_filtered = false;
    m_filteredRows = QJsonArray();
    endResetModel();
}

QJsonObject objects_db_model::getItem(const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0 || row >= shown().size())
        return QJsonObject();
    return shown().at(row).toObject();
}

double objects_db_model::getMinimum(const QString& key) const
{
    double minimum = minimumStart;
    for (const QJsonValue& entry : m_catalogue)
        minimum = qMin(minimum, entry.toObject().value(key).toDouble());
    return minimum;
}

double objects_db_model::getMaximum(const QString& key) const
{
    double maximum = maximumStart;
    for (const QJsonValue& entry : m_catalogue)
        maximum = qMax(maximum, entry.toObject().value(key).toDouble());
    return maximum;
}

} // namespace kvrd::data::objectsDatabase
