/*
 * Finds the point and the recording that a loose QVariantMap refers to, describes a recording as a
 * map, and writes edited values back into it. The steps chain: the result of pointForReference
 * goes to recordForReference, and that recording to metadataMap or applyValues, each of which
 * accepts the null an earlier step may return. Edits go straight into the model objects passed in.
 * A separate recursive walk gathers the parents of a point's nodes in the object tree.
 */
#include "bridge/record_metadata.h"

#include "bridge/record_files.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>

#include <algorithm>

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;

points_item* RecordMetadata::pointForReference(kvrd::data::project* project, const QVariantMap& reference)
{
    if (!project || !project->pointsModel)
        return nullptr;
    const QUuid uuid = QUuid::fromString(reference.value(QStringLiteral("pointUUID")).toString());
    // A missing key and malformed text both parse to the null UUID and stop here.
    if (uuid.isNull())
        return nullptr;
    return project->pointsModel->getPointByUuid(uuid);
}

records_item* RecordMetadata::recordForReference(points_item* point, const QVariantMap& reference)
{
    if (!point || !point->recordsModel)
        return nullptr;
    const QUuid uuid = QUuid::fromString(reference.value(QStringLiteral("recordUUID")).toString());
    // A valid UUID that matches no recording does not end the search; the file name is tried next.
    if (!uuid.isNull()) {
        if (records_item* found = point->recordsModel->getRecordByUUID(uuid))
            return found;
    }
    const QString name = reference.value(QStringLiteral("recordOptions"))
                             .toMap()
                             .value(QStringLiteral("recordFileName"))
                             .toString();
    return name.isEmpty() ? nullptr : point->recordsModel->getRecordByFilename(name);
}

QVariantMap RecordMetadata::metadataMap(const points_item* point, const records_item* record)
{
    if (!point || !record)
        return {};
    QStringList names;
    QVariantList channels;
    // One loop fills both lists, so an index means the same channel in either.
    for (const auto* channel : record->signalsModel->items()) {
        names << channel->name;
        channels << channel->itemToJson().toVariantMap();
    }
    const QString path = RecordFiles::filePath(*record);
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("pointUUID"), bare(point->uuid)},
        {QStringLiteral("recordUUID"), bare(record->uuid)},
        {QStringLiteral("fileName"), record->recordFileName},
        {QStringLiteral("recordTime"), record->timestamp},
        {QStringLiteral("duration"), record->playerTime},
        {QStringLiteral("channelCount"), record->playerChannelsCount},
        {QStringLiteral("channelNames"), names},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("comment"), record->playerComment},
        {QStringLiteral("useForDiagn"), record->isUseForDiagn},
        {QStringLiteral("tacho"), record->tachoOptions->toJson().toVariantMap()},
        {QStringLiteral("recordType"), record->recordType},
        {QStringLiteral("filePath"), path},
        {QStringLiteral("fileExists"), QFileInfo(path).isFile()},
        {QStringLiteral("fileReadable"), RecordFiles::isReadableWav(path)},
    };
}

namespace {

// A number not greater than zero, or no number, reads as zero.
double positiveOrZero(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // NaN fails the comparison and becomes zero too; the text "2.5" converts and passes.
    return ok && number > 0.0 ? number : 0.0;
}

} // namespace

void RecordMetadata::applyValues(records_item* record, const QVariantMap& values)
{
    if (!record)
        return;
    // An absent key leaves its field alone, while a present empty comment clears it.
    if (values.contains(QStringLiteral("comment")))
        record->playerComment = values.value(QStringLiteral("comment")).toString();
    if (values.contains(QStringLiteral("useForDiagn")))
        record->isUseForDiagn = values.value(QStringLiteral("useForDiagn")).toBool();
    // Must come before the tacho block, which reads the channel name from this model.
    if (values.contains(QStringLiteral("channels")))
        record->signalsModel->jsonToModel(
            QJsonArray::fromVariantList(values.value(QStringLiteral("channels")).toList()));

    // Not a partial update: once the map has one key, the missing ones are reset as well; without
    // isTachoEnabled, for one, the tacho is turned off.
    const QVariantMap tacho = values.value(QStringLiteral("tacho")).toMap();
    if (tacho.isEmpty())
        return;
    auto* options = record->tachoOptions;
    options->isTachoEnabled = tacho.value(QStringLiteral("isTachoEnabled")).toBool();
    options->tachoState = static_cast<kvrd::customTypes::tachoState>(
        std::clamp(tacho.value(QStringLiteral("tachoState")).toInt(), 0, 2));
    // Four channels allow 0 to 3. With no channels the inner max keeps the upper bound at 0, as
    // std::clamp needs one that is not below the lower bound.
    options->tachoChannel = std::clamp(tacho.value(QStringLiteral("tachoChannel")).toInt(), 0,
                                       std::max(record->playerChannelsCount - 1, 0));
    options->tachoValue = positiveOrZero(tacho.value(QStringLiteral("tachoValue")));
    options->minTacho = positiveOrZero(tacho.value(QStringLiteral("minTacho")));
    bool ok = false;
    const double maximum = tacho.value(QStringLiteral("maxTacho")).toDouble(&ok);
    // Needs minTacho already set: a minimum of 600 with a maximum of 500 stores 600 for both.
    options->maxTacho = ok && maximum > options->minTacho ? maximum : options->minTacho;
    options->recalcTacho = tacho.value(QStringLiteral("recalcTacho")).toBool();

    const auto& channels = record->signalsModel->items();
    // The channel count and the model's size can differ, so the name stays as it was when the
    // index has no entry.
    if (options->tachoChannel < channels.size())
        options->tachoChannelName = channels.at(options->tachoChannel)->name;
}

void RecordMetadata::collectPointObjectUuids(const QStandardItem* item, const QUuid& point,
                                             QSet<QString>& out)
{
    if (!item || point.isNull())
        return;
    for (int row = 0; row < item->rowCount(); ++row) {
        const auto* node = dynamic_cast<const kvrd::data::mainModel::main_model_item*>(item->child(row, 0));
        if (!node)
            continue;
        // QStandardItem gives no parent for a top-level item, so the cast yields null there.
        if (node->nodeType == kvrd::customTypes::point && node->uuid == point) {
            if (const auto* parent = dynamic_cast<const kvrd::data::mainModel::main_model_item*>(
                    node->QStandardItem::parent()))
                out.insert(parent->uuid.toString());
        }
        // Goes on below a match as well; the set folds repeated parents into one entry.
        collectPointObjectUuids(node, point, out);
    }
}
