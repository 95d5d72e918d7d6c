/*
 * Builds the recordings of one diagnosis row, that is, of one point under one object. One
 * constructor looks the point up in the points model and copies its recordings marked for
 * diagnosis into two lists, all of them and those without a stored result; the other takes a
 * single ready recording. The getters filter these lists by comment, and lists and counts share
 * one test, so they agree. The row owns whatever its two lists hold.
 */
#include "kvrd/data/mainModel/main_diagn_item.h"

#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"

#include <algorithm>

namespace kvrd::data::mainModel {

using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;

namespace {

QList<records_item*> matching(const QList<records_item*>& list, bool untagged, const QString& tag)
{
    QList<records_item*> found;
    for (records_item* record : list) {
        if (main_diagn_item::matches(record, untagged, tag))
            found.append(record);
    }
    return found;
}

int countMatching(const QList<records_item*>& list, bool untagged, const QString& tag)
{
    return int(std::count_if(list.begin(), list.end(), [&](const records_item* record) {
        return main_diagn_item::matches(record, untagged, tag);
    }));
}

} // namespace

main_diagn_item::main_diagn_item(main_model_item* point, points_model* model, QSet<QString>* resultKeys,
                                 QObject* parent)
    : QObject(parent), point(point)
{
    if (point) {
        object = dynamic_cast<main_model_item*>(point->parentNode());
        pointItem = model ? model->getPointByUuid(point->uuid) : nullptr;
    }
    _checkNewRecords(resultKeys);
}

// Takes ownership of record, because the destructor deletes everything in records. A null record
// gives a row with no recordings, and newRecords stays empty either way.
main_diagn_item::main_diagn_item(main_model_item* point, main_model_item* object, points_item* pointItem,
                                 records_item* record, QObject* parent)
    : QObject(parent), point(point), object(object), pointItem(pointItem)
{
    if (record)
        records.append(record);
}

main_diagn_item::~main_diagn_item()
{
    qDeleteAll(records);
    qDeleteAll(newRecords);
}

// With untagged set, tag is ignored and a recording matches when its comment is empty; otherwise
// the comment must equal tag exactly, including case.
bool main_diagn_item::matches(const records_item* record, bool untagged, const QString& tag)
{
    return untagged ? record->playerComment.isEmpty() : record->playerComment == tag;
}

QList<records_item*> main_diagn_item::getRecords(bool untagged, const QString& tag) const
{
    return matching(records, untagged, tag);
}

QList<records_item*> main_diagn_item::getNewRecords(bool untagged, const QString& tag) const
{
    return matching(newRecords, untagged, tag);
}

int main_diagn_item::getRecordsCount(bool untagged, const QString& tag) const
{
    return countMatching(records, untagged, tag);
}

int main_diagn_item::getNewRecordsCount(bool untagged, const QString& tag) const
{
    return countMatching(newRecords, untagged, tag);
}

// Of 5 recordings with 4 marked for diagnosis and 3 of those found in resultKeys, records gets 4
// copies and newRecords 1. A null resultKeys makes every marked recording count as new.
void main_diagn_item::_checkNewRecords(QSet<QString>* resultKeys)
{
    // The key of a result needs the object and the point; without them the
    // row has no recordings at all.
    if (!pointItem || !object || !pointItem->recordsModel)
        return;
    // The sequence object, point, recording must match how the keys in the set were joined;
    // otherwise no lookup would hit and every recording would seem new.
    const QString prefix = object->uuid.toString() + pointItem->uuid.toString();
    for (const records_item* source : pointItem->recordsModel->items()) {
        if (!source->isUseForDiagn)
            continue;
        // Both copies come from one JSON: the copies are equal either way.
        const QJsonObject json = source->itemToJson();
        // Each list gets a copy of its own: the destructor deletes both lists, so a shared pointer
        // would be deleted twice.
        records.append(new records_item(json));
        if (!resultKeys || !resultKeys->contains(prefix + source->uuid.toString()))
            newRecords.append(new records_item(json));
    }
}

} // namespace kvrd::data::mainModel
