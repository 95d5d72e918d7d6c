#include "kvrd/data/pointModels/points_model.h"

#include "kvrd/data/mainModel/local_tree_mime_data.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "kvrd/data/signalModels/devices_signals_item.h"
#include "kvrd/data/signalModels/devices_signals_model.h"
#include "kvrd/data/signalModels/tacho_options.h"
#include "kvrd_log.h"

#include <QBrush>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

namespace kvrd::data::pointModels {

using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_model;

namespace {

enum column
{
    labelColumn,
    deviceColumn,
    recordTimeColumn,
    recordsCountColumn,
    tachoColumn,
    commentColumn,
    columns
};

const QByteArray localDragBytes = QByteArrayLiteral("kvrd-local-v1");

// "<base> (<n>)" of a cloned point's label.
const QRegularExpression& numberedLabel()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\s\\((\\d+)\\)$"));
    return pattern;
}

} // namespace

points_model::points_model(const QString& path, devices_model* devicesModel,
                           kvrd::storage::local_storage* localStorage, QObject* parent)
    : QAbstractTableModel(parent), _path(path), _devicesModel(devicesModel), _localStorage(localStorage)
{
    if (!devicesModel)
        return;
    connect(
        devicesModel, &devices_model::itemRemoved, this,
        [this](devices_item* removed) {
            for (points_item* point : std::as_const(_pointsMap)) {
                if (point->deviceItem == removed) {
                    point->setDeviceItem(nullptr);
                    point->isDeviceSelected = false;
                }
            }
        },
        Qt::DirectConnection);
    connect(
        devicesModel, &devices_model::itemReplaced, this,
        [this](devices_item* target, devices_item* item) {
            for (points_item* point : std::as_const(_pointsMap)) {
                if (point->deviceItem == target) {
                    point->setDeviceItem(item);
                    point->isDeviceSelected = point->getIsDeviceSelected();
                }
            }
        },
        Qt::DirectConnection);
}

points_model::~points_model()
{
    const QList<points_item*> held = _pointsMap.values();
    _pointsMap.clear();
    _labelIndex.clear();
    _rows.clear();
    qDeleteAll(held);
}

int points_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int points_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

bool points_model::isRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.column() < columns && index.row() < _rows.size();
}

QString points_model::deviceText(const points_item* point) const
{
    if (!point->getIsDeviceSelected())
        return tr("Not selected");
    const devices_item* device = point->deviceItem;
    if (device->isMobile)
        return device->alias + QStringLiteral("\n [") + tr("Mobile") + QStringLiteral("]");
    return device->alias + QStringLiteral("\n [") + device->deviceName + QLatin1Char(':') + device->deviceId +
           QLatin1Char(']');
}

QVariant points_model::tachoText(const points_item* point) const
{
    if (!point->getIsDeviceSelected() || !point->tachoOptions->isTachoEnabled)
        return tr("Disabled");
    switch (point->tachoOptions->tachoState) {
    case kvrd::customTypes::fromInfo:
        return tr("From INFO");
    case kvrd::customTypes::manual:
        return tr("Manual");
    case kvrd::customTypes::fromSignal: {
        const auto* channel = point->getTachoSignalByCountAI(0);
        if (!channel)
            return tr("Disabled");
        const auto position = point->deviceItem->signalsModel->items().indexOf(channel);
        return channel->name + QLatin1Char('[') + QString::number(position) + QLatin1Char(']');
    }
    default:
        return QVariant();
    }
}

QVariant points_model::data(const QModelIndex& index, int role) const
{
    if (!isRow(index))
        return QVariant();
    const points_item* point = _rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case labelColumn:
            return point->label;
        case deviceColumn:
            return deviceText(point);
        case recordTimeColumn:
            return QString::number(point->defaultRecordTime) + QLatin1Char(' ') + tr("secs");
        case recordsCountColumn:
            return QString::number(point->recordsModel->rowCount());
        case tachoColumn:
            return tachoText(point);
        default:
            return point->comment;
        }
    case Qt::ForegroundRole:
        if ((column == deviceColumn && !point->getIsDeviceSelected()) ||
            (column == recordsCountColumn && point->recordsModel->rowCount() == 0))
            return QBrush(Qt::red);
        return QBrush();
    case Qt::TextAlignmentRole:
        if (column == labelColumn || column == commentColumn)
            return int(Qt::AlignVCenter);
        return uint(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

QVariant points_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case labelColumn:
        return tr("Label");
    case deviceColumn:
        return tr("Device");
    case recordTimeColumn:
        return tr("Record\ntime");
    case recordsCountColumn:
        return tr("Records\ncount");
    case tachoColumn:
        return tr("Tacho");
    case commentColumn:
        return tr("Comment");
    default:
        return QVariant();
    }
}

QStringList points_model::mimeTypes() const
{
    return {QStringLiteral("point/index")};
}

QMimeData* points_model::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new kvrd::data::mainModel::local_tree_mime_data();
    mime->sourceModel = const_cast<points_model*>(this);
    QSet<const points_item*> taken;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.model() != this || index.row() >= _rows.size())
            continue;
        const points_item* point = _rows.at(index.row());
        if (taken.contains(point))
            continue;
        taken.insert(point);
        mime->indexes.append(QPersistentModelIndex(this->index(index.row(), 0)));
        mime->uuids.append(point->uuid);
    }
    mime->setData(QStringLiteral("point/index"), localDragBytes);
    return mime;
}

Qt::ItemFlags points_model::flags(const QModelIndex& index) const
{
    // The root of a table has no flags (views and QAbstractItemModel rely on it).
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

points_item* points_model::getPointByUuid(const QUuid& uuid) const
{
    return _pointsMap.value(uuid, nullptr);
}

QList<points_item*> points_model::pointsInUuidOrder() const
{
    return _pointsMap.values();
}

points_item* points_model::getPointByUuid(const QString& uuid) const
{
    return getPointByUuid(QUuid::fromString(uuid));
}

QModelIndex points_model::getPointRowByUuid(const QUuid& uuid) const
{
    const points_item* point = getPointByUuid(uuid);
    if (!point)
        return QModelIndex();
    const auto row = _rows.indexOf(point);
    return row < 0 ? QModelIndex() : index(int(row), 0);
}

points_item* points_model::getPointByRow(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows.at(row) : nullptr;
}

points_item* points_model::itemFromIndex(const QModelIndex& index) const
{
    return isRow(index) ? _rows.at(index.row()) : nullptr;
}

QList<points_item*> points_model::getPointsByDevice(const devices_item* device) const
{
    QList<points_item*> found;
    for (points_item* point : _rows) {
        if (point->deviceItem == device && point->getIsDeviceSelected())
            found.append(point);
    }
    return found;
}

void points_model::_indexModel()
{
    _labelIndex.clear();
    // Inserted from the last UUID to the first, each before its equal labels:
    // equal labels run in ascending UUID order.
    for (auto it = _pointsMap.cend(); it != _pointsMap.cbegin();) {
        --it;
        _labelIndex.insert(it.value()->label, it.value());
    }
    _rows = _labelIndex.values();
}

void points_model::file(points_item* point)
{
    points_item* displaced = _pointsMap.value(point->uuid, nullptr);
    _pointsMap.insert(point->uuid, point);
    if (displaced && displaced != point)
        displaced->deleteLater();
}

void points_model::resetViews()
{
    beginResetModel();
    endResetModel();
}

void points_model::addPoint(points_item* point)
{
    if (!point)
        return;
    beginResetModel();
    file(point);
    _indexModel();
    endResetModel();
    emit modelChanged();
    takeIn(point);
}

void points_model::takeIn(points_item* point)
{
    const QString records = _path + QStringLiteral("records/");
    const QString folder = point->uuid.toString();
    if (!QDir(records + folder).exists())
        QDir(records).mkdir(folder);
    connectPoint(point);
}

void points_model::connectPoint(points_item* point)
{
    // A point added again is connected once.
    disconnect(point->recordsModel, nullptr, this, nullptr);
    disconnect(point, nullptr, this, nullptr);
    connect(point->recordsModel, &kvrd::data::recordModels::records_model::recordsChanged, this,
            &points_model::recordsChanged);
    connect(point->recordsModel, &kvrd::data::recordModels::records_model::recordsChanged, this,
            &points_model::resetViews);
    connect(point->recordsModel, &kvrd::data::recordModels::records_model::useForDiagnChanged, this,
            &points_model::useForDiagnChanged);
    connect(point, &points_item::dataChanged, this, &points_model::resetViews);
}

void points_model::replacePoint(points_item* oldPoint, points_item* newPoint)
{
    if (!newPoint)
        return;
    beginResetModel();
    if (oldPoint && _pointsMap.value(oldPoint->uuid) == oldPoint)
        _pointsMap.remove(oldPoint->uuid);
    // The old point is the caller's even when the replacement shares its UUID.
    if (oldPoint && _pointsMap.value(newPoint->uuid) == oldPoint)
        _pointsMap.remove(newPoint->uuid);
    file(newPoint);
    _indexModel();
    endResetModel();
    emit modelChanged();
    // The replacement is relayed as an added point is; the old one no longer.
    if (oldPoint && oldPoint != newPoint) {
        disconnect(oldPoint, nullptr, this, nullptr);
        if (oldPoint->recordsModel != newPoint->recordsModel)
            disconnect(oldPoint->recordsModel, nullptr, this, nullptr);
    }
    connectPoint(newPoint);
}

void points_model::deletePoint(const QModelIndex& index)
{
    points_item* point = itemFromIndex(index);
    if (!point)
        return;
    beginResetModel();
    _pointsMap.remove(point->uuid);
    _indexModel();
    endResetModel();
    emit modelChanged();
    // The caller releases the point; its signals no longer reach this model.
    disconnect(point, nullptr, this, nullptr);
    disconnect(point->recordsModel, nullptr, this, nullptr);
}

points_item* points_model::clonePoint(points_item* source)
{
    if (!source)
        return nullptr;
    if (!_devicesModel) {
        kvrd::log::debug(u"points_model",
                         QStringLiteral("points_model::clonePoint::_devicesModel is undefined"));
        return source;
    }
    auto* copy = new points_item(source, _devicesModel, _localStorage, nullptr);

    const QRegularExpression& pattern = numberedLabel();
    QString base = copy->label;
    int next = 1;
    const QRegularExpressionMatch own = pattern.match(copy->label);
    if (own.hasMatch()) {
        base = own.captured(1);
        bool ok = false;
        const int number = own.captured(2).toInt(&ok);
        next = (ok ? number : 0) + 1;
    }
    for (const points_item* point : std::as_const(_pointsMap)) {
        const QRegularExpressionMatch match = pattern.match(point->label);
        if (!match.hasMatch() || match.captured(1) != base)
            continue;
        bool ok = false;
        const int number = match.captured(2).toInt(&ok);
        next = std::max(next, (ok ? number : 0) + 1);
    }
    copy->label = base + QStringLiteral(" (") + QString::number(next) + QLatin1Char(')');

    copy->uuid = QUuid::createUuid();
    copy->recordsModel->setPointUUID(copy->uuid);
    copy->recordsModel->clear();
    return copy;
}

void points_model::jsonToModel(QJsonDocument* document)
{
    if (!document || !document->isArray())
        return;
    const QJsonArray array = document->array();
    if (array.isEmpty())
        return;
    // One reset and one label index for the whole file: adding the points one
    // by one would rebuild the index per point.
    QList<points_item*> read;
    read.reserve(array.size());
    for (const QJsonValue& element : array) {
        QJsonObject json = element.toObject();
        read.append(new points_item(_path, &json, _devicesModel, _localStorage, nullptr));
    }
    beginResetModel();
    for (points_item* point : std::as_const(read))
        file(point);
    _indexModel();
    endResetModel();
    emit modelChanged();
    for (points_item* point : std::as_const(read)) {
        // A later point of the file under the same UUID displaced this one.
        if (_pointsMap.value(point->uuid) == point)
            takeIn(point);
    }
}

QJsonDocument points_model::modelToJson() const
{
    QJsonArray array;
    for (const points_item* point : _pointsMap)
        array.append(point->getOptions());
    return QJsonDocument(array);
}

QByteArray points_model::modelToCsv(const QList<devices_item*>* devices) const
{
    QString text;
    for (const points_item* point : _rows) {
        if (!devices || !devices->contains(point->deviceItem))
            continue;
        text += point->uuid.toString() + QLatin1Char(';') + point->label + QLatin1Char(';') + point->comment +
                QStringLiteral("\r\n");
    }
    if (QTextCodec* codec = QTextCodec::codecForName("Windows-1251"))
        return codec->fromUnicode(text);
    if (QTextCodec* codec = QTextCodec::codecForName("UTF-8"))
        return codec->fromUnicode(text);
    return text.toLocal8Bit();
}

void points_model::setDevicesModel(devices_model* devicesModel)
{
    _devicesModel = devicesModel;
    if (!devicesModel)
        return;
    connect(
        devicesModel, &devices_model::itemRemoved, this,
        [this](devices_item* removed) {
            for (points_item* point : std::as_const(_pointsMap)) {
                if (point->deviceItem == removed) {
                    point->isDeviceSelected = false;
                    point->useOwnEmptyDevice();
                }
            }
        },
        Qt::DirectConnection);
    connect(
        devicesModel, &devices_model::itemReplaced, this,
        [this](devices_item* target, devices_item* item) {
            for (points_item* point : std::as_const(_pointsMap)) {
                if (point->deviceItem == target)
                    point->setDeviceItem(item);
            }
        },
        Qt::DirectConnection);
}

} // namespace kvrd::data::pointModels
