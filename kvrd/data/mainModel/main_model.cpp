/*
 * Keeps the tree of groups, objects and points, feeds it to views and files diagnosis results in
 * the storage. A point node refers to its point by uuid, and the points model supplies the point
 * with the device that data() displays. Operations on the whole tree start from topNodes() and
 * hand over to each node. A drag runs through mimeData(), canDropMimeData() and dropMimeData(),
 * where canInsertNode() decides what may stand where. The insert methods pass results and options
 * on as JSON text and do nothing without a storage.
 */
#include "kvrd/data/mainModel/main_model.h"

#include "kvrd/data/mainModel/local_tree_mime_data.h"
#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/storage/local_storage.h"

#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QJsonArray>

namespace kvrd::data::mainModel {

using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;
namespace types = kvrd::customTypes;

namespace {

const QString nodeFormat = QStringLiteral("configurator/index");
const QString pointFormat = QStringLiteral("point/index");
// Fixed content for the node format. The drop code never reads it: it tests which format is
// present and takes the rest from the fields of local_tree_mime_data.
const QByteArray localDragBytes = QByteArrayLiteral("kvrd-local-v1");

QString jsonText(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

} // namespace

main_model::main_model(points_model* points, kvrd::storage::local_storage* storage, QObject* parent)
    : QStandardItemModel(parent), pointsModel(points), storage(storage)
{
}

// Gives the nodes in row order; children that are not main_model_item are skipped, so callers need
// no null check.
QList<main_model_item*> main_model::topNodes() const
{
    QList<main_model_item*> nodes;
    const QStandardItem* root = invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (auto* node = dynamic_cast<main_model_item*>(root->child(row, 0)))
            nodes.append(node);
    }
    return nodes;
}

QJsonDocument main_model::modelToJson() const
{
    QJsonArray array;
    for (const main_model_item* node : topNodes())
        array.append(node->itemToJson());
    return QJsonDocument(array);
}

// Appends to whatever the tree already holds and does not clear it first. A null or non-array
// document changes nothing, and an array element that is not an object becomes a node built from
// an empty object.
void main_model::jsonToModel(QJsonDocument* doc)
{
    if (!doc || !doc->isArray())
        return;
    const QJsonArray array = doc->array();
    for (const QJsonValue& element : array)
        appendRow(new main_model_item(element.toObject(), storage, pointsModel));
}

void main_model::refreshModel()
{
    for (main_model_item* node : topNodes())
        node->refreshItem(pointsModel);
}

QList<main_model_item*> main_model::getAllRouteStarters() const
{
    QList<main_model_item*> starters;
    for (main_model_item* node : topNodes())
        node->getAllRouteStarters(&starters);
    return starters;
}

// One set is passed through all top nodes, so a device used by several points appears once.
QSet<devices_item*> main_model::getAllDevices() const
{
    QSet<devices_item*> devices;
    for (main_model_item* node : topNodes())
        node->getAllDevices(pointsModel, &devices);
    return devices;
}

// Every top node is asked, without stopping at a hit. Nothing is written to out here, so a caller
// that wants to recognise a miss should set it to null beforehand.
void main_model::getObjectByUUID(const QUuid& uuid, main_model_item** out) const
{
    for (main_model_item* node : topNodes())
        node->getObjectByUUID(uuid, out);
}

void main_model::getPointByUUID(const QUuid& uuid, main_model_item* object, main_model_item** out) const
{
    for (main_model_item* node : topNodes())
        node->getPointByUUID(uuid, object, out);
}

// The order is part of the contract: getObjectType() uses the numeric objectType as position in
// this list, so names may not be reordered on their own.
QStringList main_model::getObjectNames() const
{
    return {tr("no type"),           tr("sliding bearing"), tr("rolling bearing"),  tr("ballscrew"),
            tr("gear transmission"), tr("belt drive"),      tr("chain belt drive"), tr("pump"),
            tr("planetary gear"),    tr("turbine"),         tr("electrical engine")};
}

QString main_model::getObjectType(types::objectType type) const
{
    const QStringList names = getObjectNames();
    // With 11 names the valid values are 0 to 10: 2 gives rolling bearing, 11 the text for an
    // unknown type.
    if (type < 0 || type >= names.size())
        return tr("unknown object type");
    return names.at(type);
}

// Only column 0 of this very model counts, since the tree nodes are looked up there.
bool main_model::isNodeIndex(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.column() == 0 &&
           dynamic_cast<main_model_item*>(itemFromIndex(index)) != nullptr;
}

main_model_item* main_model::nodeOf(const QModelIndex& index) const
{
    return isNodeIndex(index) ? dynamic_cast<main_model_item*>(itemFromIndex(index)) : nullptr;
}

// Tests a new node when item is null and the move of an existing one otherwise. An invalid parent
// means the top level, whereas a valid parent that is no node is refused.
bool main_model::canInsertNode(types::nodeType type, const QModelIndex& parent, const QUuid& uuid,
                               const main_model_item* item) const
{
    const main_model_item* parentNode = nullptr;
    if (parent.isValid()) {
        parentNode = nodeOf(parent);
        if (!parentNode)
            return false;
    }
    if (item) {
        if (item->model() != this)
            return false;
        // Walks from the target up to the top; meeting item on the way means it would be placed
        // inside itself or its own descendant, which would cut the branch off the tree.
        for (const QStandardItem* up = parentNode; up; up = up->parent()) {
            if (up == item)
                return false;
        }
    }
    switch (type) {
    case types::group:
    case types::object:
        // Groups and objects may stand at the top level or in a group, never under an object or a
        // point.
        return !parentNode || parentNode->nodeType == types::group;
    case types::point: {
        // A point needs an object above it and a uuid that the points model knows, because name,
        // device and results are all found through that uuid.
        if (!parentNode || parentNode->nodeType != types::object || uuid.isNull() || !pointsModel ||
            !pointsModel->getPointByUuid(uuid))
            return false;
        for (int row = 0; row < parentNode->rowCount(); ++row) {
            const main_model_item* child = parentNode->childNode(row);
            // An object may hold a given point once. The moved node itself is exempt, otherwise a
            // point could not be reordered within its own object.
            if (child && child != item && child->uuid == uuid)
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// An index counts as its own ancestor here. An invalid ancestor never matches, because the walk
// ends before the invalid root index is compared.
bool main_model::checkParent(const QModelIndex& ancestor, const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    for (QModelIndex up = index; up.isValid(); up = up.parent()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

bool main_model::checkDuplikateObjectName(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return false;
    const QString shown = data(index, Qt::DisplayRole).toString();
    const QModelIndex parent = index.parent();
    // Only siblings above are compared, so the first bearer of a name stays unmarked: for objects
    // named A, B, A the answer is true for the last one alone.
    for (int row = 0; row < index.row(); ++row) {
        const QStandardItem* sibling = itemFromIndex(this->index(row, index.column(), parent));
        if (sibling && sibling->text() == shown)
            return true;
    }
    return false;
}

QVariant main_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const auto* node = dynamic_cast<main_model_item*>(itemFromIndex(index));
    if (!node)
        return QStandardItemModel::data(index, role);
    // Stays null for groups and objects as well as for a point node whose uuid the points model
    // does not know; the roles below treat these cases apart by nodeType.
    const points_item* point =
        node->nodeType == types::point && pointsModel ? pointsModel->getPointByUuid(node->uuid) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        if (!point)
            break;
        // This test must come before any use of deviceItem, which is read only once a device is
        // known to be selected.
        if (!point->getIsDeviceSelected())
            return node->getName() + QStringLiteral(" [ ") + tr("No device selected") + QStringLiteral(" ]");
        if (point->deviceItem->isMobile)
            return node->getName() + QStringLiteral(" [ ") + tr("Mobile") + QStringLiteral(" ]");
        return node->getName() + QStringLiteral(" [ ") + point->deviceItem->alias + QStringLiteral(" : ") +
               point->deviceItem->deviceName + QStringLiteral(" : ") + point->deviceItem->deviceId +
               QStringLiteral(" ]");
    case Qt::ForegroundRole: {
        QBrush brush;
        // Red marks a repeated name, or a point that is unknown or has no device. The name check
        // asks data() for the display role, which never comes back here, so the two do not call
        // each other endlessly.
        if (checkDuplikateObjectName(index) ||
            (node->nodeType == types::point && (!point || !point->getIsDeviceSelected())))
            brush.setColor(Qt::red);
        return brush;
    }
    case Qt::FontRole:
        // Bold is for route starters among groups and objects; a point with the flag set keeps the
        // normal font.
        if ((node->nodeType == types::group || node->nodeType == types::object) && node->isRouteStarter) {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }
        break;
    default:
        break;
    }
    return QStandardItemModel::data(index, role);
}

Qt::ItemFlags main_model::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags draggable = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    // The invalid index stands for the empty area of the view; drops must be enabled there so that
    // nodes can be moved to the top level.
    if (!index.isValid())
        return draggable | Qt::ItemIsDropEnabled;
    const main_model_item* node =
        index.model() == this ? dynamic_cast<main_model_item*>(itemFromIndex(index)) : nullptr;
    if (!node)
        return Qt::NoItemFlags;
    // Points are leaves and take no drops.
    return node->nodeType == types::point ? draggable : draggable | Qt::ItemIsDropEnabled;
}

Qt::DropActions main_model::supportedDropActions() const
{
    // Nodes within the tree are moved, points from the points model are copied; canDropMimeData()
    // ties each format to its action.
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList main_model::mimeTypes() const
{
    return {nodeFormat, pointFormat};
}

QMimeData* main_model::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new local_tree_mime_data();
    if (indexes.isEmpty())
        return mime;
    // Only the first index is carried, even if more are selected, which fits the drop side, where
    // a node drag must hold exactly one index.
    const QModelIndex& first = indexes.first();
    const main_model_item* node = nodeOf(first);
    if (!node)
        return mime;
    mime->sourceModel = const_cast<main_model*>(this);
    // A persistent index follows its node when rows shift during the drag. The uuid goes along so
    // that the drop can verify that the index still means the same node.
    mime->indexes.append(QPersistentModelIndex(first));
    mime->uuids.append(node->uuid);
    mime->setData(nodeFormat, localDragBytes);
    return mime;
}

bool main_model::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) const
{
    // Works only for drags that start in this program, as the data are live model pointers and
    // indexes; any other mime object fails the cast. Row and column are -1 when the drop is onto
    // an item instead of between rows.
    const auto* local = qobject_cast<const local_tree_mime_data*>(data);
    if (!local || !local->sourceModel || (column != -1 && column != 0) || row < -1)
        return false;
    const QStandardItem* dropParent = invisibleRootItem();
    if (parent.isValid()) {
        dropParent = nodeOf(parent);
        if (!dropParent)
            return false;
    }
    // Row may equal the child count, which means behind the last child. Indexes and uuids are read
    // in pairs, so both lists must have the same length.
    if (row > dropParent->rowCount() || local->indexes.isEmpty() ||
        local->indexes.size() != local->uuids.size())
        return false;

    if (local->hasFormat(nodeFormat)) {
        if (action != Qt::MoveAction || local->sourceModel != this || local->indexes.size() != 1)
            return false;
        const QModelIndex carried = local->indexes.first();
        const main_model_item* node = nodeOf(carried);
        if (!node || node->uuid != local->uuids.first() ||
            !canInsertNode(node->nodeType, parent, node->uuid, node))
            return false;
        const QStandardItem* up = static_cast<const QStandardItem*>(node)->parent();
        // QStandardItem::parent() returns null for top-level items, so the invisible root is put
        // in to make the comparison with dropParent work.
        const QStandardItem* sourceParent = up ? up : invisibleRootItem();
        if (sourceParent == dropParent) {
            const int target = row == -1 ? dropParent->rowCount() : row;
            // Refuses moves that change nothing. For a node in row 1, both gap 1, just above it,
            // and gap 2, just below it, leave it where it is.
            if (target == carried.row() || target == carried.row() + 1)
                return false;
        }
        return true;
    }

    if (local->hasFormat(pointFormat)) {
        if (action != Qt::CopyAction || !pointsModel || local->sourceModel != pointsModel)
            return false;
        bool any = false;
        for (qsizetype i = 0; i < local->indexes.size(); ++i) {
            const QModelIndex carried = local->indexes.at(i);
            if (!carried.isValid() || carried.column() != 0 || carried.model() != pointsModel)
                return false;
            // One stale index or mismatched uuid rejects the whole drag, even if other points
            // would fit.
            const points_item* point = pointsModel->getPointByRow(carried.row());
            if (!point || point->uuid != local->uuids.at(i))
                return false;
            // One insertable point is enough to accept the drop; dropMimeData() then leaves out
            // those that do not fit.
            any = any || canInsertNode(types::point, parent, point->uuid, nullptr);
        }
        return any;
    }
    return false;
}

bool main_model::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                              const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    // The full check is repeated here, and the code below relies on it: the casts, the single node
    // index and the points model need no further tests.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const auto* local = qobject_cast<const local_tree_mime_data*>(data);
    // Held as an item pointer because taking the row out may shift the parent's position, after
    // which the index would point elsewhere.
    QStandardItem* dropParent = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();

    if (local->hasFormat(nodeFormat)) {
        main_model_item* node = nodeOf(local->indexes.first());
        QStandardItem* up = static_cast<QStandardItem*>(node)->parent();
        QStandardItem* sourceParent = up ? up : invisibleRootItem();
        const int source = node->row();
        int target = row == -1 ? dropParent->rowCount() : row;
        // The target was counted with the node still in place. Moving row 0 to gap 3 of the same
        // parent means inserting at 2 once row 0 has been taken out.
        if (sourceParent == dropParent && target > source)
            --target;
        // The items stay; indexes of rows behind the taken one shift.
        const QList<QStandardItem*> taken = sourceParent->takeRow(source);
        dropParent->insertRow(target, taken);
    } else {
        auto* object = dynamic_cast<main_model_item*>(dropParent);
        for (const QUuid& uuid : local->uuids) {
            const points_item* point = pointsModel->getPointByUuid(uuid);
            // Checked anew for each point, since the tree grows during the loop: a uuid that
            // occurs twice in the drag is added the first time and refused the second.
            if (!point || !canInsertNode(types::point, parent, uuid, nullptr))
                continue;
            auto* node = new main_model_item(point->label, types::point, storage);
            node->qmlScriptName = QStringLiteral("default_point.qml");
            if (object)
                node->setScriptNameByObjectType(object->objectType);
            // The uuid has to be set before appendRow(), as the duplicate check for the next point
            // compares it. Points are appended behind the existing children, whatever row was
            // dropped on.
            node->uuid = point->uuid;
            node->pointComment = point->comment;
            dropParent->appendRow(node);
        }
    }
    emit modified();
    // The parent's own row may have shifted by the move: name it afresh.
    emit expendMe(dropParent == invisibleRootItem() ? QModelIndex() : indexFromItem(dropParent));
    return true;
}

// Stores the result with the object's options as they are at this moment, so a later change of the
// options does not alter what was filed.
void main_model::insertObjectResult(main_model_item* object, const QString& tag, const QJsonObject& result)
{
    if (!object || !storage)
        return;
    storage->insertObjectResult(object->uuid.toString(), tag, jsonText(result),
                                jsonText(object->getOptions()), QDateTime::currentDateTime());
}

// Files the result with the options the object has now; use insertPointResultWithObjectOptions()
// to file it with a set of options chosen by the caller.
void main_model::insertPointResult(main_model_item* pointNode, points_item* point, records_item* record,
                                   const QString& tag, const QJsonObject& result, const QJsonObject& debug)
{
    const auto* object = pointNode ? dynamic_cast<main_model_item*>(pointNode->parentNode()) : nullptr;
    if (!object)
        return;
    insertPointResultWithObjectOptions(pointNode, point, record, tag, result, debug, object->getOptions());
}

void main_model::insertPointResultWithObjectOptions(main_model_item* pointNode, points_item* point,
                                                    records_item* record, const QString& tag,
                                                    const QJsonObject& result, const QJsonObject& debug,
                                                    const QJsonObject& objectOptions)
{
    // A point node always stands under an object; one that does not has no
    // object to file the result under.
    const auto* object = pointNode ? dynamic_cast<main_model_item*>(pointNode->parentNode()) : nullptr;
    if (!object || !point || !record || !storage)
        return;
    // The object, point and recording ids go in the same sequence in which main_diagn_item joins
    // its result keys. Two times are stored: that of the recording and that of the filing.
    storage->insertPointResult(object->uuid.toString(), point->uuid.toString(), record->uuid.toString(), tag,
                               jsonText(result), jsonText(debug), jsonText(objectOptions),
                               jsonText(point->getOptions()), jsonText(record->getOptions()),
                               record->timestamp, QDateTime::currentDateTime());
}

// Files a result by point and recording alone, with no object, object options or tag, so it also
// works for a point that stands nowhere in the tree.
void main_model::insertPointAnalizerResult(points_item* point, records_item* record,
                                           const QJsonObject& result, const QJsonObject& debug)
{
    if (!point || !record || !storage)
        return;
    storage->insertAnalizerPointResult(point->uuid.toString(), record->uuid.toString(), jsonText(result),
                                       jsonText(debug), jsonText(point->getOptions()),
                                       jsonText(record->getOptions()), record->timestamp,
                                       QDateTime::currentDateTime());
}

} // namespace kvrd::data::mainModel
