/*
 * Finds, names and removes nodes of the project's object tree, and builds the editor's replies. A
 * key such as "2/0" is turned into a node by walking down the rows and made from an item by
 * walking up its parents, so a key holds only until rows above or beside it change. UUID lookups
 * search the whole subtree and do not depend on positions.
 */
#include "project_editor_nodes.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <QStandardItem>
#include <QStringList>

namespace vovezero::editor {

using kvrd::data::mainModel::main_model_item;

QVariantMap response(bool success, const QString& error, const QVariantMap& extras)
{
    QVariantMap reply = extras;
    reply.insert(QStringLiteral("success"), success);
    reply.insert(QStringLiteral("error"), error);
    return reply;
}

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
    QStandardItem* item = root;
    const QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int row = part.toInt(&ok, 10);
        // Each part is checked against the item reached so far: "2/0" needs a third row under the
        // root and a first row under that one.
        if (!ok || row < 0 || row >= item->rowCount())
            return nullptr;
        item = item->child(row, 0);
        if (!item)
            return nullptr;
    }
    // A key such as "/" has no parts and leaves the walk at the root, which is not a node.
    return item == root ? nullptr : treeNode(item);
}

QString pathOf(const QStandardItem* item)
{
    QString key;
    // parent() is null for a top-level item, which ends the walk; an item outside any parent has
    // row -1 and gives an empty key.
    for (const QStandardItem* it = item; it; it = it->parent()) {
        const int row = it->row();
        if (row < 0)
            break;
        // Built from the leaf up: row 0 under row 2 gives "0", then "2/0".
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
        if (main_model_item* node = treeNode(child); node && node->uuid == uuid)
            return node;
        // Descends below items that are not tree nodes too, so a foreign item does not hide the
        // nodes under it.
        if (main_model_item* found = nodeByUuid(child, uuid))
            return found;
    }
    return nullptr;
}

void removePointOccurrences(QStandardItem* item, const QUuid& uuid)
{
    if (!item)
        return;
    // From the last row up, so that removing a row does not shift those still to be visited.
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        QStandardItem* child = item->child(row, 0);
        const main_model_item* node = treeNode(child);
        if (node && node->nodeType == kvrd::customTypes::point && node->uuid == uuid) {
            // takeRow hands the row's items back; they are no one's then.
            qDeleteAll(item->takeRow(row));
            // The child and its subtree are destroyed by now and must not be descended into.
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
        // Leaving out the point being edited lets it keep its own label or change only its case.
        if (!point || (!exceptUuid.isNull() && point->uuid == exceptUuid))
            continue;
        if (point->label.compare(label, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace vovezero::editor
