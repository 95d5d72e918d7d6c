/*
 * Compares the project's object tree with the server's copy as JSON and rebuilds the local model
 * from that copy on request. refresh() wraps the model's array under "items", the key the remote
 * array is read from too, and saveToLocal() replaces the model's content, refreshes and compares
 * again.
 */
#include "kvrd/data/sync/r_object_structure.h"

#include "kvrd/data/mainModel/main_model.h"
#include "kvrd/data/project.h"
#include "sync_record_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

const QLatin1String itemsKey("items");

} // namespace

// The log tag is spelt "r_object_stucture": readers of the logs match it.
r_object_structure::r_object_structure(kvrd::data::project* project)
    : r_base(LOCAL), mainModel(project->mainModel), project(project)
{
    support::debug(QStringLiteral("%1 [SYNC][r_object_stucture] local created").arg(support::now()));
    refresh();
}

r_object_structure::r_object_structure(kvrd::data::project* project, const QJsonObject& remote)
    : r_base(REMOTE), mainModel(project->mainModel), remoteJson(remote), project(project)
{
    support::debug(QStringLiteral("%1 [SYNC][r_object_stucture] remote created").arg(support::now()));
}

r_object_structure::~r_object_structure()
{
    support::debug(QStringLiteral("%1 [SYNC][r_object_stucture] deleted").arg(support::now()));
}

void r_object_structure::refresh()
{
    localJson = QJsonObject{{itemsKey, mainModel->modelToJson().array()}};
}

void r_object_structure::clear()
{
    remoteJson = QJsonObject();
    localJson = QJsonObject();
}

void r_object_structure::setRemoteData(const QJsonValue& element)
{
    remoteJson = element[QLatin1String("object_structure_json")].toObject();
    if (state == REMOTE)
        return;
    compareValues();
    // An empty local tree counts as having nothing yet, so a difference becomes REMOTE rather than
    // NOT_EQ. saveToLocal() accepts either state.
    if (state == NOT_EQ && localJson.value(itemsKey).toArray().isEmpty()) {
        state = REMOTE;
        emit changed();
    }
}

QByteArray r_object_structure::localData() const
{
    return support::compactJson(localJson);
}

QByteArray r_object_structure::remoteData() const
{
    return support::compactJson(remoteJson);
}

void r_object_structure::saveToLocal()
{
    QJsonDocument document(remoteJson.value(itemsKey).toArray());
    if (state != REMOTE && state != NOT_EQ)
        return;
    // The old items are removed before the load. refresh() then reads the local JSON back from the
    // model, so the comparison covers what the model really took in.
    mainModel->clear();
    mainModel->jsonToModel(&document);
    refresh();
    project->projectEntryModified();
    compareValues();
}

} // namespace kvrd::data::sync
