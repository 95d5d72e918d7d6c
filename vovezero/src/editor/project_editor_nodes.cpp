/*
 * Finds and edits nodes of the object tree by row path or UUID, and makes the records and labels
 * that copies and imports need. Keys and nodes convert both ways through nodeAt and pathOf, and a
 * key holds only while the rows stay in place. Copying runs in layers: renewNodeIdentities walks a
 * JSON record, renewCopyIdentities decides what its point nodes become, and pointCopyRecord with
 * addPoint creates the new points. Each new point has to enter the model before the next label is
 * chosen, because uniquePointLabel looks only there.
 */
#include "editor/project_editor_nodes.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>

#include <QJsonArray>
#include <QStandardItem>
#include <QStringList>

#include <vector>

namespace vovezero::editor {

using kvrd::data::mainModel::main_model_item;

// Inserting after the copy makes these two keys win over equal ones in extras.
QVariantMap response(bool success, const QString& error, const QVariantMap& extras)
{
    QVariantMap reply = extras;
    reply.insert(QStringLiteral("success"), success);
    reply.insert(QStringLiteral("error"), error);
    return reply;
}

// For replies only. Records in this file store UUIDs with braces, so compare the two as QUuid and
// not as text.
QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

main_model_item* treeNode(QStandardItem* item)
{
    return dynamic_cast<main_model_item*>(item);
}

main_model_item* nodeAt(QStandardItem* root, const QString& key)
{
    if (!root || key.trimmed().isEmpty())
        return nullptr;
    // "0/2" goes to the first top-level row and then to its third child. Each part is checked
    // against the row count of the item reached so far.
    QStandardItem* item = root;
    const QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int row = part.toInt(&ok, 10);
        if (!ok || row < 0 || row >= item->rowCount())
            return nullptr;
        item = item->child(row, 0);
        if (!item)
            return nullptr;
    }
    // A key of separators alone never leaves the root, and the root is not a node.
    return item == root ? nullptr : treeNode(item);
}

QString pathOf(const QStandardItem* item)
{
    QString key;
    // For a top-level item parent() is null though its row is valid, so the loop ends after adding
    // that row. A child in row 2 below row 0 gives "2", then "0/2".
    for (const QStandardItem* it = item; it; it = it->parent()) {
        // A detached item has row -1; it adds nothing, and the key stays empty.
        const int row = it->row();
        if (row < 0)
            break;
        key = key.isEmpty() ? QString::number(row) : QString::number(row) + u'/' + key;
    }
    return key;
}

main_model_item* nodeByUuid(QStandardItem* item, const QUuid& uuid)
{
    if (!item || uuid.isNull())
        return nullptr;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row, 0);
        // Compares nodes of every type, not just points, and tests a child before going below it.
        if (main_model_item* node = treeNode(child); node && node->uuid == uuid)
            return node;
        if (main_model_item* found = nodeByUuid(child, uuid))
            return found;
    }
    return nullptr;
}

void removePointOccurrences(QStandardItem* item, const QUuid& uuid)
{
    if (!item)
        return;
    // Runs from the last row up, because taking a row shifts those after it. Going forward, with
    // matches in rows 1 and 2, the second would slip into row 1 and be missed.
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        QStandardItem* child = item->child(row, 0);
        const main_model_item* node = treeNode(child);
        if (node && node->nodeType == kvrd::customTypes::point && node->uuid == uuid) {
            // takeRow hands the row's items back; they are no one's then.
            qDeleteAll(item->takeRow(row));
            // The child has just been destroyed, so the walk must not go into it.
            continue;
        }
        removePointOccurrences(child, uuid);
    }
}

bool labelExists(const kvrd::data::pointModels::points_model* points, const QString& label,
                 const QUuid& exceptUuid)
{
    if (!points)
        return false;
    const int rows = points->rowCount();
    for (int row = 0; row < rows; ++row) {
        const kvrd::data::pointModels::points_item* point = points->getPointByRow(row);
        // The exception lets a point be checked against the others without colliding with its own
        // label.
        if (!point || (!exceptUuid.isNull() && point->uuid == exceptUuid))
            continue;
        if (point->label.compare(label, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// --- structure copies ---
QString copySuffix()
{
    return QStringLiteral(" \u2013 копия");
}

namespace {

// The number n when `text` is exactly a decimal n >= 2 without sign or
// leading zero, as the numbered labels write it; 0 otherwise.
qsizetype labelNumber(QStringView text)
{
    // Nine digits at most keep the number far from overflow.
    if (text.isEmpty() || text.front() == u'0' || text.size() > 9)
        return 0;
    qsizetype n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    // "1" is no numbered label, since the numbering starts at 2.
    return n >= 2 ? n : 0;
}

} // namespace

QString uniquePointLabel(const kvrd::data::pointModels::points_model* points, const QString& label)
{
    if (!points)
        return label;
    // n points can take at most n of the numbers 2 .. n + 2, so one of them is free.
    const int rows = points->rowCount();
    // With 3 points the indexes run from 0 to 5, leaving 2 to 5 as four candidates for three
    // points. The search below relies on this and needs no bound check.
    std::vector<bool> taken(std::size_t(rows) + 3, false);
    bool baseTaken = false;
    const QString stem = label + QStringLiteral(" (");
    for (int row = 0; row < rows; ++row) {
        const kvrd::data::pointModels::points_item* point = points->getPointByRow(row);
        if (!point)
            continue;
        const QString& existing = point->label;
        // Equal length means it can only be the plain label, as a numbered one is longer.
        if (existing.size() == label.size()) {
            baseTaken = baseTaken || existing.compare(label, Qt::CaseInsensitive) == 0;
            continue;
        }
        // "stem" + digits + ")": the stem compared as Qt compares labels.
        if (existing.size() < stem.size() + 2 || !existing.endsWith(u')') ||
            QStringView(existing).left(stem.size()).compare(stem, Qt::CaseInsensitive) != 0)
            continue;
        // For the label "Pump" the stem has 6 characters; "Pump (12)" has 9, so the 2 characters
        // from position 6 are read, "12".
        const qsizetype n =
            labelNumber(QStringView(existing).sliced(stem.size(), existing.size() - stem.size() - 1));
        // Larger numbers, such as 500 among three points, cannot be the first gap and are ignored.
        if (n > 0 && std::size_t(n) < taken.size())
            taken[std::size_t(n)] = true;
    }
    if (!baseTaken)
        return label;
    std::size_t n = 2;
    // With "Pump", "Pump (2)" and "pump (4)" present, the search stops at 3 and gives "Pump (3)".
    while (taken[n])
        ++n;
    // Both values go into one arg call, so a "%2" inside the label is not taken for a placeholder.
    return QStringLiteral("%1 (%2)").arg(label, QString::number(n));
}

QJsonObject pointCopyRecord(const kvrd::data::pointModels::points_model* points,
                            const kvrd::data::pointModels::points_item* source)
{
    QJsonObject record = source->itemToJson();
    record.insert(QLatin1String("uuid"), QUuid::createUuid().toString());
    // The label is not reserved until the point is added. Two records made from one source before
    // either is added would get the same label.
    record.insert(QLatin1String("label"), uniquePointLabel(points, source->label + copySuffix()));
    return record;
}

kvrd::data::pointModels::points_item* addPoint(kvrd::data::project* project, const QJsonObject& record)
{
    auto* point = new kvrd::data::pointModels::points_item(project->projectDir, record, project->devicesModel,
                                                           project->localStorage, nullptr);
    project->pointsModel->addPoint(point);
    return point;
}

void renewNodeIdentities(QJsonObject& record, const std::function<void(QJsonObject& point)>& renewPoint)
{
    if (record.value(QLatin1String("nodeType")).toInt() == kvrd::customTypes::point)
        renewPoint(record);
    else
        record.insert(QLatin1String("uuid"), QUuid::createUuid().toString());
    const QLatin1String itemsKey("items");
    if (!record.value(itemsKey).isArray())
        return;
    // Qt's JSON values are copies. A changed child has to be put back into the array, and the
    // array into the record, or the new identities are lost.
    QJsonArray items = record.value(itemsKey).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            continue;
        QJsonObject child = items.at(i).toObject();
        renewNodeIdentities(child, renewPoint);
        items.replace(i, child);
    }
    record.insert(itemsKey, items);
}

void renewCopyIdentities(kvrd::data::project* project, QJsonObject& record, QHash<QUuid, QUuid>& uuidMap)
{
    renewNodeIdentities(record, [&](QJsonObject& point) {
        const QLatin1String uuidKey("uuid");
        const QUuid source = QUuid::fromString(point.value(uuidKey).toString());
        auto found = uuidMap.constFind(source);
        if (found == uuidMap.cend()) {
            // The copy joins the model at once, so the next copy's label takes it into account. If
            // the source point is gone, nothing is mapped and the node is left alone.
            if (const auto* original = project->pointsModel->getPointByUuid(source)) {
                const QJsonObject copy = pointCopyRecord(project->pointsModel, original);
                found = uuidMap.insert(source, addPoint(project, copy)->uuid);
            }
        }
        if (found != uuidMap.cend())
            point.insert(uuidKey, found.value().toString());
    });
}
// --- end structure copies ---

} // namespace vovezero::editor
